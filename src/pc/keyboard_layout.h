// A country's keyboard for the BIOS: what each character key gives, as plain data.
//
// The host fills it before the run (from the system's keyboard data) and hands it to the
// Machine, as an old PC's country keyboard driver replaced the BIOS's own table. Only the
// character keys (the top row, the three letter rows, the grave key and the ISO key 56h)
// take part; every other key keeps the BIOS's own rules. Characters are code page 437;
// 0 marks a level where the key gives nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pc {

struct LayoutKey {
    std::uint8_t plain = 0;
    std::uint8_t shift = 0;
    std::uint8_t caps = 0;        // Caps Lock on
    std::uint8_t caps_shift = 0;  // Caps Lock on, Shift held
    std::uint8_t altgr = 0;       // right Alt (AltGr)
    std::uint8_t shift_altgr = 0;

    bool operator==(const LayoutKey&) const = default;
    bool empty() const { return *this == LayoutKey{}; }
};

inline constexpr int kLayoutKeys = 0x80;  // set-1 scan codes 00h-7Fh

struct KeyboardLayout {
    std::string name = "us";  // as the host names it: "de", "fr"...
    std::string variant;      // "nodeadkeys"..., or empty
    std::array<LayoutKey, kLayoutKeys> keys{};

    // Whether the key of `scan` (below 80h) is one of the layout's character keys.
    static constexpr bool is_character_key(std::uint8_t scan) {
        return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) ||
               (scan >= 0x1E && scan <= 0x29) || (scan >= 0x2B && scan <= 0x35) || scan == 0x56;
    }
};

}  // namespace pc
