// Layout tables without the system's keyboard data: the name, the US tables, a key's
// character put in from another source (SDL, a browser), the strokes, letter case. The web
// page builds these; it has no libxkbcommon.
#include <algorithm>

#include "host/layout/layout.h"
#include "host/layout/table_rule.h"
#include "pc/cp437.h"
#include "pc/key_names.h"

namespace layout {
namespace rule {

// The typing screen's character for a key's unshifted character.
char table_char_of(char32_t u) {
    if (u < 0x20 || u == 0x7F) return kNoChar;
    // The capital is preferred, and the character itself serves when code page 437 lacks the
    // capital: U+00F6 gives the byte of U+00D6, but U+00E0 stays lower case because U+00C0 has no
    // form there.
    const auto upper = pc::unicode_to_cp437(unicode_upper(u));
    const auto plain = pc::unicode_to_cp437(u);
    const auto c = upper ? upper : plain;
    return c ? static_cast<char>(*c) : kNoChar;
}

// The key's unshifted character on the US layout, or 0.
char32_t us_unshifted(std::uint8_t scan) {
    // Searches backwards from characters to keys: the first printable ASCII character typed
    // without shift by a one-byte make code equal to scan wins. Keys with longer make codes are
    // never matched, and a capital found this way is returned in lower case.
    for (char c = ' '; c < 0x7F; ++c) {
        const auto typed = pc::key_for_char(c);
        if (typed && !typed->shift && typed->key.make.size == 1 && typed->key.make.data[0] == scan)
            return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return 0;
}

}  // namespace rule

namespace {

using rule::kIsoKey;
using rule::kSpaceBar;
using rule::table_char_of;
using rule::us_unshifted;

bool valid_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

}  // namespace

std::optional<LayoutName> parse_layout_name(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view variant =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (name.empty() || name.size() > 64 || variant.size() > 64) return std::nullopt;
    // "de" alone is fine, but "de:" is refused. A second colon lands in the variant and fails the
    // character check below.
    if (colon != std::string_view::npos && variant.empty()) return std::nullopt;
    for (char c : name)
        if (!valid_name_char(c)) return std::nullopt;
    for (char c : variant)
        if (!valid_name_char(c)) return std::nullopt;
    return LayoutName{std::string(name), std::string(variant)};
}

Tables us_tables(std::span<const char, kTableSize> us_table) {
    Tables t;
    std::copy(us_table.begin(), us_table.end(), t.scan_chars.begin());
    return t;
}

void use_unshifted(Tables& tables, std::uint8_t scan, char32_t c,
                   std::span<const char, kTableSize> us_table) {
    if (scan >= pc::kLayoutKeys || !pc::KeyboardLayout::is_character_key(scan)) return;
    if (c < 0x20 || c == 0x7F) return;
    // tables.name must be set before this call, since for kIsoKey the layout's name decides and
    // not the character.
    const bool differs = scan == kIsoKey ? tables.name.name != "us" : c != us_unshifted(scan);
    tables.scan_chars[scan] = differs ? table_char_of(c) : us_table[scan];
    // Replaces the unshifted level alone; the key's other levels stay as they were. 0 stands for a
    // character without a code page 437 form.
    if (tables.bios) tables.bios->keys[scan].plain = pc::unicode_to_cp437(c).value_or(0);
}

std::optional<Stroke> stroke_for(const Tables& tables, char32_t c) {
    if (c == U' ') return Stroke{kSpaceBar};
    if (!tables.bios) {
        // Keeps the cast to char below from turning a wider character into some other ASCII one.
        if (c >= 0x80) return std::nullopt;
        const auto typed = pc::key_for_char(static_cast<char>(c));
        if (!typed || typed->key.make.size != 1) return std::nullopt;
        return Stroke{typed->key.make.data[0], typed->shift, false};
    }
    const auto byte = pc::unicode_to_cp437(c);
    if (!byte) return std::nullopt;
    const pc::KeyboardLayout& bios = *tables.bios;
    // Gives the lowest scan code whose entry at the chosen level equals the byte. The calls below
    // run from the fewest modifiers to the most, so a character found on several levels gets the
    // simplest stroke.
    auto find = [&](auto level) -> std::optional<std::uint8_t> {
        for (int s = 0; s < pc::kLayoutKeys; ++s)
            if (level(bios.keys[static_cast<std::size_t>(s)]) == *byte)
                return static_cast<std::uint8_t>(s);
        return std::nullopt;
    };
    if (auto s = find([](const pc::LayoutKey& k) { return k.plain; })) return Stroke{*s};
    // A capital letter: the key whose lower case it is (the BIOS gives lower case).
    for (int s = 0; s < pc::kLayoutKeys; ++s) {
        // Reached when no key gives the byte unshifted. For U+00C4, a key whose plain byte is
        // U+00E4 matches, and its stroke carries no shift.
        const std::uint8_t p = bios.keys[static_cast<std::size_t>(s)].plain;
        if (p != 0 && is_letter(pc::cp437_to_unicode(p)) && p != *byte &&
            unicode_upper(pc::cp437_to_unicode(p)) == c)
            return Stroke{static_cast<std::uint8_t>(s)};
    }
    if (auto s = find([](const pc::LayoutKey& k) { return k.shift; })) return Stroke{*s, true};
    if (auto s = find([](const pc::LayoutKey& k) { return k.altgr; }))
        return Stroke{*s, false, true};
    if (auto s = find([](const pc::LayoutKey& k) { return k.shift_altgr; }))
        return Stroke{*s, true, true};
    return std::nullopt;
}

char32_t unicode_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // 0xF7 is the division sign, which sits among the small letters but has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    // Capitals are even in these ranges, so clearing the lowest bit gives the capital and leaves a
    // capital unchanged: 0x101 becomes 0x100.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    // Here capitals are odd and the small letter follows: 0x13A becomes 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) == 0 ? c - 1 : c;
    // Final sigma, 0x3C2, is left alone because no capital is assigned 0x20 below it.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    return c;
}

std::uint8_t cp437_upper(std::uint8_t c) {
    if (c == 0) return 0;
    const char32_t u = pc::cp437_to_unicode(c);
    const char32_t up = unicode_upper(u);
    if (up == u) return c;
    // A letter whose capital is not in code page 437 keeps its own byte, so the result is always
    // usable: 0x82 becomes 0x90, but 0x85 stays 0x85.
    return pc::unicode_to_cp437(up).value_or(c);
}

bool is_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    // Leaves out the multiplication and division signs, which lie inside the range of letters.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x386 && c <= 0x3FF) return c != 0x387;
    return false;
}

}  // namespace layout
