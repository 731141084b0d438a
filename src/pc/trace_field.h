// One field of a trace record: a name and an integer, a flag, a text or null.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace pc {

struct Null {};

// Text is code page 437, written as UTF-8.
struct Field {
    std::string_view name;
    std::variant<std::int64_t, bool, std::string_view, Null> value;

    Field(std::string_view n, std::int64_t v) : name(n), value(v) {}
    Field(std::string_view n, int v) : name(n), value(std::int64_t{v}) {}
    Field(std::string_view n, unsigned v) : name(n), value(std::int64_t{v}) {}
    Field(std::string_view n, bool v) : name(n), value(v) {}
    Field(std::string_view n, std::string_view v) : name(n), value(v) {}
    Field(std::string_view n, const char* v) : name(n), value(std::string_view(v)) {}
    Field(std::string_view n, Null v) : name(n), value(v) {}
};

}  // namespace pc
