// Helpers every part of the program shares: the millisecond clock, the random generator
// and the idle rule.
#pragma once

#include <cstdint>

// Milliseconds since the program started, from the DOS time of day with hundredths, so it
// advances in steps of the clock tick (about 55 ms). A wrap past midnight adds a day.
std::int32_t clock_ms();
// Restart clock_ms from the current time of day (start-up; tests).
void reset_clock();
// Forget the start: the next clock_ms reading becomes 0 (a new run; reads no time).
void forget_clock();

inline constexpr int RAND_MAX_VALUE = 32767;
// Our own 15-bit linear congruential generator: 0 to 32767.
int jox_rand();
void jox_srand(std::uint32_t seed);
// The seed the generator holds before jox_srand is called.
inline constexpr std::uint32_t RAND_START_SEED = 1;
// The generator back at RAND_START_SEED (a new run).
void reset_rand();

// Elapsed seconds between two clock_ms readings, in double precision.
inline double seconds_between(std::int32_t then, std::int32_t now) {
    return (static_cast<double>(now) - static_cast<double>(then)) / 1000.0;
}
// The idle rule: a screen runs the saver when more than 60 seconds have passed.
inline bool idle_expired(std::int32_t idle_start, std::int32_t now) {
    return seconds_between(idle_start, now) > 60.0;
}
