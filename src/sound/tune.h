// The background tune and its player.
#pragma once

#include <cstdint>
#include <span>

inline constexpr std::uint16_t REST_HZ = 20000;
inline constexpr double NOTE_ON_FRACTION = 0.9;

// (frequency, duration) pairs, then a single 0.
extern const std::span<const std::uint16_t> TuneTable;

struct TuneState {
    std::uint16_t index = 0;
    std::uint16_t playing = 0;
    std::int32_t note_end = 0;
    std::int32_t sound_off_at = 0;
};

extern TuneState tune_state;

// tune_state back to its start value (a new run).
void reset_tune_state();

void tune_tick();
