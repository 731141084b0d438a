// The magic name: a rising sweep for each letter typed in order, and the finale when the
// whole name has been typed.
#include "screens/magic_name.h"

#include "app/common.h"
#include "app/run_settings.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "screens/finale.h"
#include "screens/typing_state.h"
#include "sound/speaker.h"

namespace {

std::int16_t name_char(std::uint16_t index) {
    return static_cast<std::int16_t>(static_cast<signed char>(run_settings.magic_name[index]));
}

// The name ends at its terminator or at its first "!".
bool name_ends_at(std::uint16_t index) {
    const char c = run_settings.magic_name[index];
    return c == '\0' || c == '!';
}

// Waits up to limit_s seconds while the last recorded event is the matched key's own.
void pause_after_sweep(double limit_s, std::uint16_t saved_scan) {
    const std::int32_t t1 = clock_ms();
    std::int32_t t2 = t1;
    for (;;) {
        if (seconds_between(t1, t2) >= limit_s) {
            return;
        }
        if (key_state.scan_code != saved_scan) {
            return;
        }
        t2 = clock_ms();
    }
}

void letter_matched(std::uint16_t cycles, double pause_s, std::uint16_t saved_scan) {
    if (run_settings.sound_off != 0) {
        return;
    }
    sweep(200, 3, cycles);
    set_lights(10);
    pause_after_sweep(pause_s, saved_scan);
}

}  // namespace

void match_key(std::int16_t table_char, bool char_replaced, std::uint16_t saved_scan) {
    TypingState& ts = typing_state;
    if (!char_replaced && table_char == name_char(ts.match_index)) {
        ++ts.match_index;
        if (name_ends_at(ts.match_index)) {
            run_finale();
            return;
        }
        letter_matched(ts.match_index, 0.7, saved_scan);
    } else if (!char_replaced && table_char == name_char(0)) {
        ts.match_index = 1;
        letter_matched(1, 0.1, saved_scan);
    } else {
        ts.match_index = 0;
    }
}
