// Desktop keys to PC keyboard bytes (scan code set 1).
//
// SDL scancodes are USB HID keyboard usages (page 7). Each maps to the make code a PC
// keyboard sends; extended keys send E0 first, and the break code is the make code with
// bit 7 set on its last byte. Print Screen and Pause have sequences of their own, and
// Pause sends nothing on release.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/key_names.h"

namespace desktop {

// The bytes of a key given by its USB usage, or nothing for a usage a PC keyboard lacks.
std::optional<pc::KeyCode> set1_for_usage(int usage);

// The bytes of a key given by its set-1 make code (0xE0xx for an extended key).
pc::KeyCode set1_for_code(std::uint16_t code);

}  // namespace desktop
