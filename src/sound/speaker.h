// The PC speaker: plain tones, sweeps and clicks.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t TIMER_INPUT_HZ = 1193180;

void tone(std::uint16_t frequency);
void sweep(std::uint16_t from, std::uint16_t to, std::uint16_t cycles);
void click();
