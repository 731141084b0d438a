// The trace: JSON Lines of the program's own calls into the machine.
//
// Every record has "t" (virtual microseconds since start) and "ev". Records of kinds
// not selected are dropped before they are formatted, so an unused kind costs one test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "pc/trace_field.h"

namespace pc {

class Trace {
  public:
    // A record handed over as it is, before any formatting (kinds still filtered).
    using Sink = std::function<void(std::int64_t t_ns, std::string_view ev,
                                    std::initializer_list<Field> fields)>;

    // Writes to `out` (not owned; the caller keeps it open while the trace is used).
    explicit Trace(std::FILE* out) : out_(out) {}
    // Hands every record to `sink` instead of writing it.
    explicit Trace(Sink sink) : sink_(std::move(sink)) {}
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Restrict the trace to these kinds (empty: all kinds).
    void only(std::set<std::string, std::less<>> kinds) { only_ = std::move(kinds); }
    bool wants(std::string_view ev) const { return only_.empty() || only_.count(ev) != 0; }

    void emit(std::int64_t t_ns, std::string_view ev, std::initializer_list<Field> fields = {});

    // The kinds a trace can hold (for checking --trace-only).
    static bool known_kind(std::string_view ev);

  private:
    std::FILE* out_ = nullptr;
    Sink sink_;
    std::set<std::string, std::less<>> only_;
    std::string line_;
};

// Append `s` (code page 437 bytes) to `out` as a JSON string with quotes.
void append_json_string(std::string& out, std::string_view cp437);
// A Unicode code point below 10000h to UTF-8.
void append_utf8(std::string& out, char32_t code_point);
// Code page 437 byte to UTF-8.
void append_cp437_utf8(std::string& out, unsigned char c);

}  // namespace pc
