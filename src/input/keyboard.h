// The keyboard hook and the key state it shares with the screens.
#pragma once

#include <cstdint>

#include "pc/seam.h"

struct KeyState {
    volatile std::uint16_t key_down = 0;
    volatile std::uint16_t scan_code = 0;
    volatile std::uint16_t ctrl_down = 0;
    volatile std::uint16_t exit_count = 0;
};

extern KeyState key_state;

// An exit_count above this is the way out (Ctrl+Scroll Lock three times in a row). From
// there on the hook only counts up: neither releasing Ctrl nor another key resets it.
inline constexpr std::uint16_t EXIT_COUNT_LIMIT = 2;

void keyboard_hook();
// Keep the current vector 9, install keyboard_hook, clear key_down.
void install_keyboard_hook();
// Put the kept vector 9 back (nothing when the hook is not installed).
void remove_keyboard_hook();
bool keyboard_hook_installed();
// key_state back to zeros and no hook known as installed (a new run; reads no vector).
void reset_keyboard_state();
