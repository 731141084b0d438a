// The keyboard layout in use, as the program and the virtual BIOS need it: the typing
// screen's 160-character table and the BIOS's characters at every level, built from the
// system's own keyboard data with libxkbcommon. Shared by both hosts; neither the program
// nor the virtual PC sees xkbcommon.
//
// The table starts as the US one the hosts hand in. Every character key (top row, letter
// rows, grave, the ISO key 56h) whose unshifted character differs from the one it has on
// the US layout takes the layout's character in code page 437: upper case where code page
// 437 has the capital, else as it is; a dead circumflex or grave gives ^ or `, any other
// dead key, or a character code page 437 lacks, "~". The ISO key 56h, which US keyboards
// lack, takes its layout's unshifted character on every layout but the us ones.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/keyboard_layout.h"

struct xkb_keymap;

namespace layout {

inline constexpr int kTableSize = 160;
using ScanTable = std::array<char, kTableSize>;

struct LayoutName {
    std::string name = "us";
    std::string variant;

    // "de" or "de:nodeadkeys"
    std::string text() const { return variant.empty() ? name : name + ":" + variant; }
    bool is_us() const { return name == "us" && variant.empty(); }
    bool operator==(const LayoutName&) const = default;
};

// "NAME" or "NAME:VARIANT" (letters, digits, '_', '-', '+'), or nothing for any other text.
std::optional<LayoutName> parse_layout_name(std::string_view text);

struct Tables {
    LayoutName name;
    ScanTable scan_chars{};
    // The BIOS's characters; nothing for us, whose BIOS table is the virtual PC's own.
    std::optional<pc::KeyboardLayout> bios;
};

struct Built {
    std::optional<Tables> tables;
    std::string error;  // why there are none: names the layout
};

// The tables of us: `us_table` as it is, the BIOS's own US translation.
Tables us_tables(std::span<const char, kTableSize> us_table);

// The tables of a layout by name from the system's keyboard data (`options` as in
// XKBOPTIONS, may be empty). us without a variant gives us_tables without reading any.
Built build_tables(const LayoutName& name, std::span<const char, kTableSize> us_table,
                   std::string_view options = {});

// The tables of group `group` of a compiled keymap (the X server's own, for instance).
Built build_tables(xkb_keymap& keymap, unsigned group, const LayoutName& name,
                   std::span<const char, kTableSize> us_table);

// The unshifted character another source reports for a key (SDL on native Wayland) put in
// place of the keymap's: the table follows the rule above, from `us_table` where it is the
// US key's character, and the BIOS's plain level takes it. Keys other than the character
// keys, and control characters, are left as they are.
void use_unshifted(Tables& tables, std::uint8_t scan, char32_t c,
                   std::span<const char, kTableSize> us_table);

// A key stroke that types a character: its scan code and the modifiers held around it.
struct Stroke {
    std::uint8_t scan = 0;
    bool shift = false;
    bool altgr = false;
    bool operator==(const Stroke&) const = default;
};

// The stroke that types `c` (Unicode) on the layout: plain, Shift, AltGr, Shift+AltGr in
// that order, a letter also by its lower case unshifted (the BIOS gives lower case);
// blank is Space. Nothing when no key gives it. On us, the US keys of pc/key_names.h.
std::optional<Stroke> stroke_for(const Tables& tables, char32_t c);

// Upper case of a Unicode letter where Unicode has a single capital (Latin-1, Latin
// Extended-A, basic Greek); every other character as it is.
char32_t unicode_upper(char32_t c);
// The capital of a code page 437 character where code page 437 has it, else `c`.
std::uint8_t cp437_upper(std::uint8_t c);
// Whether a Unicode character is a letter of the scripts above.
bool is_letter(char32_t c);

}  // namespace layout
