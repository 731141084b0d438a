// Keys of a USB keyboard to PC keyboard bytes (scan code set 1), for every host.
//
// A USB keyboard names each key by a usage (page 7): SDL scancodes are those usages, and a
// browser names the same keys by words (KeyboardEvent.code: "KeyA", "Digit1", "ShiftLeft").
// Each usage maps to the make code a PC keyboard sends; extended keys send E0 first, and the
// break code is the make code with bit 7 set on its last byte. Print Screen and Pause have
// sequences of their own, and Pause sends nothing on release.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/key_names.h"

namespace pc {

// The bytes of a key given by its USB usage, or nothing for a usage a PC keyboard lacks.
std::optional<KeyCode> set1_for_usage(int usage);

// The bytes of a key given by its set-1 make code (0xE0xx for an extended key).
KeyCode set1_for_code(std::uint16_t code);

// The USB usage of a key given by the browser's name for it, or nothing for a name the
// table does not hold.
std::optional<int> usage_for_name(std::string_view name);

}  // namespace pc
