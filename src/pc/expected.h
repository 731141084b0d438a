// The one shape of a call that can fail where nothing else fixes its shape: the value, or
// the reason it could not be had (a text for a message). Used by src/pc, the hosts and the
// program's own helpers in place of empty-string returns and out-parameters.
//
//     pc::Expected<Bytes> read(...) { ...; return pc::Failure{"cannot be opened"}; }
//     auto got = read(...);
//     if (!got) report(got.error()); else use(*got);
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace pc {

// Why a call failed.
struct Failure {
    std::string reason;
};

template <typename T>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Expected(Failure failure) : reason_(std::move(failure.reason)) {}  // NOLINT

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }

    T& value() {
        assert(has_value());
        return *value_;
    }
    const T& value() const {
        assert(has_value());
        return *value_;
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The reason of a failure (empty when there is a value).
    const std::string& error() const { return reason_; }

  private:
    std::optional<T> value_;
    std::string reason_;
};

// A call that gives nothing but can fail.
template <>
class [[nodiscard]] Expected<void> {
  public:
    Expected() = default;
    Expected(Failure failure) : failed_(true), reason_(std::move(failure.reason)) {}  // NOLINT

    bool has_value() const { return !failed_; }
    explicit operator bool() const { return has_value(); }
    const std::string& error() const { return reason_; }

  private:
    bool failed_ = false;
    std::string reason_;
};

}  // namespace pc
