// Delay calibration: how many times the millisecond clock can be read in two seconds, and
// the counts of every busy-wait loop derived from it.
#include "app/delay.h"

#include <algorithm>

#include "app/common.h"
#include "pc/seam.h"

DelayTable delay_table;

void reset_delay_table() {
    delay_table = DelayTable{};
}

namespace {

// Above this base, long_pause (base x 2) and click_delay (base x 1.5) would no longer fit
// their 16 bits; a faster machine is measured as this fast.
constexpr std::uint16_t BASE_MAX = 32767;

}  // namespace

std::uint16_t calibrate_delay(std::int32_t duration_ms) {
    std::uint16_t count = 0;
    // The end time is a 32-bit sum that may wrap; the test against it is signed.
    const auto end_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock_ms()) +
                                                    static_cast<std::uint32_t>(duration_ms));
    while (clock_ms() < end_time) {
        if (count < UINT16_MAX) {
            ++count;
        }
    }
    return count;
}

void fill_delay_table(std::uint16_t base) {
    DelayTable& d = delay_table;
    d.base = std::clamp<std::uint16_t>(base, 1, BASE_MAX);
    d.click_delay = static_cast<std::uint16_t>(static_cast<double>(d.base) * 1.5);
    d.long_pause = static_cast<std::uint16_t>(d.base * 2);
    d.sweep_tail = static_cast<std::uint16_t>(d.base / 10);
    d.short_delay = static_cast<std::uint16_t>((d.base + 100) / 200);
    if (d.base >= 8000) {
        d.short_delay = static_cast<std::uint16_t>(d.short_delay / 4);
    }
    if (d.sweep_tail == 0) {
        d.sweep_tail = 1;
    }
    if (d.short_delay == 0) {
        d.short_delay = 1;
    }
    d.sweep_scale = static_cast<float>(static_cast<double>(d.base) / 2300.0);
}

void init_delay_table() {
    fill_delay_table(calibrate_delay(CALIBRATION_MS));
}

void busy_wait(std::uint32_t n) {
    pc::count_passes(n);
}
