#include "host/headless/text.h"

#include <algorithm>

namespace headless {
namespace {

constexpr std::size_t kQuoteMax = 40;  // characters of a faulty word shown in a message

}  // namespace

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

std::string quoted(std::string_view s) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    const std::size_t shown = std::min(s.size(), kQuoteMax);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex_digits[c >> 4];
            out += hex_digits[c & 0xF];
        }
    }
    if (shown < s.size()) out += "...";
    out += '"';
    return out;
}

}  // namespace headless
