// Key names and the bytes the keys send, in scan code set 1.
//
// The names are the ones scripts and settings use (A, Enter, LShift, KP7, PrintScreen, ...),
// looked up without regard to case. A key's break bytes are its make bytes with bit 7 set,
// after any E0 prefix (E0 48 / E0 C8 for Up). Two keys are special:
//   PrintScreen  make E0 2A E0 37, break E0 B7 E0 AA
//   Pause        make E1 1D 45 E1 9D C5, no break and no repeat
// SysRq is the key as it sends alone (54 / D4).
//
// The US layout for typing text: which key gives a character and whether it needs Shift.
// Letters give their key unshifted in either case (the BIOS makes them lower case).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pc {

// A short byte sequence kept by value (the longest is Pause's six bytes).
struct KeyBytes {
    std::array<std::uint8_t, 6> data{};
    std::uint8_t size = 0;

    std::span<const std::uint8_t> bytes() const { return {data.data(), size}; }
    bool empty() const { return size == 0; }
    bool operator==(const KeyBytes&) const = default;
};

struct KeyCode {
    std::string_view name;  // the name as written in the table ("PgUp")
    KeyBytes make;
    KeyBytes brk;         // empty for Pause
    bool repeats = true;  // false for Pause: the keyboard sends it once
};

// The key of a name, without regard to case; nothing for an unknown name.
std::optional<KeyCode> find_key(std::string_view name);

// Every key of the table, in table order.
std::span<const KeyCode> all_keys();

// A character as typed on the US layout: its key and whether Shift is held for it.
struct TypedChar {
    KeyCode key;
    bool shift = false;
};

// The key that types `c` (printable ASCII, blank as Space, tab as Tab); nothing for any
// other byte.
std::optional<TypedChar> key_for_char(char c);

}  // namespace pc
