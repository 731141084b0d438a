// Words for the program: UTF-8 in, code page 437 out, the name kept typable.
#include "host/layout/words.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/printable.h"

namespace layout {

// Turns command-line words into code page 437 and cuts a name down to the letters the keyboard
// table offers. Text is first decoded to code points, then mapped to bytes, with unmapped
// characters gathered in a list. That list can be handed to keep_typable_name() as extra_missing,
// so one set of warnings covers both kinds of loss. encode_utf8() turns characters back into UTF-8
// for those messages.
std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Number of continuation bytes the lead byte asks for. ASCII, stray continuation bytes and
        // the impossible leads 0xC0, 0xC1 and 0xF5 up get 0 and are passed through singly below.
        int more = b >= 0xF0 && b < 0xF5   ? 3
                   : b >= 0xE0 && b < 0xF0 ? 2
                   : b >= 0xC2 && b < 0xE0 ? 1
                                           : 0;
        char32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : b & 0x1Fu;
        bool good = more > 0;
        for (int k = 1; good && k <= more; ++k) {
            if (i + static_cast<std::size_t>(k) >= text.size()) {
                good = false;
                break;
            }
            const auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = c << 6 | (n & 0x3Fu);
        }
        // Refuses overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must
        // reach.
        const char32_t least = more == 3 ? 0x10000 : more == 2 ? 0x800 : 0x80;
        if (good && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            out.push_back(c);
            i += static_cast<std::size_t>(more) + 1;
        } else {
            out.push_back(b);
            // Steps over one byte only, so the bytes after a broken lead are each tried as a new
            // start.
            ++i;
        }
    }
    return out;
}

// Takes c as a valid code point and does not check it. 0xE9 gives C3 A9: 0xC0 | 3, then 0x80 |
// 0x29.
std::string encode_utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string utf8_to_cp437(std::string_view word, std::vector<char32_t>& missing) {
    std::string out;
    for (char32_t c : decode_utf8(word)) {
        if (c == 0) {
            out += '\0';
            continue;
        }
        if (const auto b = pc::unicode_to_cp437(c)) {
            out += static_cast<char>(*b);
        } else if (std::find(missing.begin(), missing.end(), c) == missing.end()) {
            // The list is added to and not cleared, so one list can serve several words without
            // repeats.
            missing.push_back(c);
        }
    }
    return out;
}

std::string keep_typable_name(std::string_view cp437_word, std::span<const char, kTableSize> table,
                              std::span<const char32_t> extra_missing,
                              std::string_view default_name, std::vector<std::string>& warnings) {
    std::string kept;
    std::vector<char32_t> left_out(extra_missing.begin(), extra_missing.end());
    for (char ch : cp437_word) {
        const auto b = static_cast<std::uint8_t>(ch);
        const char32_t u = pc::cp437_to_unicode(b);
        const auto capital = static_cast<char>(cp437_upper(b));
        // '~' marks a key without a character in the table, so finding it there does not count as
        // a key.
        const bool typable =
            std::find(table.begin(), table.end(), capital) != table.end() && capital != '~';
        // Only letters can be dropped; digits, signs, blanks and zero bytes stay even when no key
        // gives them.
        if (b == 0 || !is_letter(u) || typable) {
            kept += ch;
        } else if (std::find(left_out.begin(), left_out.end(), u) == left_out.end()) {
            left_out.push_back(u);
        }
    }
    std::string shown;
    // True for an empty word as well. Only the name shown in warnings changes then; the returned
    // word stays blank.
    const bool blank =
        std::all_of(kept.begin(), kept.end(), [](char c) { return c == ' ' || c == '\t'; });
    if (blank) shown = default_name;
    for (char ch : blank ? std::string_view() : std::string_view(kept)) {
        const auto b = static_cast<std::uint8_t>(cp437_upper(static_cast<std::uint8_t>(ch)));
        shown += encode_utf8(b == 0 ? U' ' : pc::cp437_to_unicode(b));
    }
    // A character that is no letter to show (a control, a direction or width mark) is
    // written out as its bytes, so that the warning cannot steer the terminal.
    const auto show = [](char32_t c) {
        const bool plain = c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF;
        return plain ? encode_utf8(c) : pc::printable(encode_utf8(c));
    };
    // Runs after the whole word is done, so that each warning shows the final name.
    for (char32_t c : left_out)
        warnings.push_back("no key on this keyboard gives '" + show(c) + "', so the name is '" +
                           shown + "'");
    return kept;
}

}  // namespace layout
