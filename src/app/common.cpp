// The millisecond clock and the random generator that every part of the program shares.
#include "app/common.h"

#include "pc/seam.h"

namespace {

constexpr std::int64_t MS_PER_DAY = 24LL * 60 * 60 * 1000;

// The clock starts at its first reading (or at reset_clock) and counts days itself, so a
// time of day that goes backwards means midnight has passed.
struct ClockState {
    bool started = false;
    std::int64_t start_ms = 0;  // time of day at the start
    std::int64_t last_ms = 0;   // time of day at the last reading
    std::int64_t days_ms = 0;   // whole days passed since the start
};

ClockState clock_state;

std::int64_t time_of_day_ms() {
    const pc::dos::Time t = pc::dos::get_time();
    return ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 +
           static_cast<std::int64_t>(t.hundredths) * 10;
}

// 15-bit linear congruential generator: 32-bit state, the result is bits 16 to 30.
constexpr std::uint32_t RAND_MULTIPLIER = 1103515245u;
constexpr std::uint32_t RAND_INCREMENT = 12345u;

std::uint32_t rand_state = RAND_START_SEED;

}  // namespace

void reset_clock() {
    const std::int64_t now = time_of_day_ms();
    clock_state = ClockState{true, now, now, 0};
}

void forget_clock() {
    clock_state = ClockState{};
}

std::int32_t clock_ms() {
    if (!clock_state.started) {
        reset_clock();
        return 0;
    }
    const std::int64_t now = time_of_day_ms();
    if (now < clock_state.last_ms) {
        clock_state.days_ms += MS_PER_DAY;
    }
    clock_state.last_ms = now;
    return static_cast<std::int32_t>(clock_state.days_ms + now - clock_state.start_ms);
}

int jox_rand() {
    rand_state = rand_state * RAND_MULTIPLIER + RAND_INCREMENT;
    return static_cast<int>((rand_state >> 16) & static_cast<std::uint32_t>(RAND_MAX_VALUE));
}

void jox_srand(std::uint32_t seed) {
    rand_state = seed;
}

void reset_rand() {
    rand_state = RAND_START_SEED;
}
