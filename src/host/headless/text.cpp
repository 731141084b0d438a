/*
 * Turns text made only of decimal digits into a number, digit by digit, giving nothing for empty
 * text, a sign or a blank.
 */
#include "host/headless/text.h"

namespace headless {

std::optional<std::int64_t> parse_count(std::string_view s, std::int64_t max_value) {
    if (s.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (max_value - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace headless
