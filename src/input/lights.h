// The lock lights and the BIOS lock flags.
#pragma once

#include <cstdint>

extern std::uint16_t chaser;

// The chaser back at its first light (a new run).
void reset_lights_state();

void set_lights(std::uint16_t pattern);
void set_caps_flag();
void clear_caps_flag();
void set_num_flag();
void clear_num_flag();
void set_scroll_flag();
void clear_scroll_flag();
void restore_lock_flags(std::uint8_t saved);
