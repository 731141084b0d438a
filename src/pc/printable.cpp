/*
 * Escapes text byte by byte for messages, cutting it after a set number of input bytes.
 */
#include "pc/printable.h"

namespace pc {

std::string printable(std::string_view text, std::size_t most) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text.substr(0, most)) {
        // Unsigned, since a negative char would index outside kHex: byte E9h becomes \xE9.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    // The limit counts input bytes, so 40 escaped ones give 160 characters before the dots.
    if (text.size() > most) out += "...";
    return out;
}

std::string quoted(std::string_view text, std::size_t most) {
    return '"' + printable(text, most) + '"';
}

std::string printable_path(std::string_view path) {
    return printable(path, kPrintablePathMost);
}

}  // namespace pc
