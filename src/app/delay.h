// Delay calibration: counts for the busy-wait loops, measured once at start-up.
#pragma once

#include <cstdint>

inline constexpr std::int32_t CALIBRATION_MS = 2000;

struct DelayTable {
    std::uint16_t base = 0;
    std::uint16_t click_delay = 0;
    std::uint16_t long_pause = 0;
    float sweep_scale = 0.0f;
    std::uint16_t sweep_tail = 0;
    std::uint16_t short_delay = 0;
};

extern DelayTable delay_table;

// delay_table back to its start value, all zeros (a new run).
void reset_delay_table();

std::uint16_t calibrate_delay(std::int32_t duration_ms);
void init_delay_table();
// Fill the table from a given base (the rules of init_delay_table after the count). A base
// of 0 counts as 1; a base above 32767 counts as 32767, so every field fits its 16 bits.
void fill_delay_table(std::uint16_t base);
// A counted wait: n passes of an empty loop.
void busy_wait(std::uint32_t n);
