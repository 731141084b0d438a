// The finale of the magic name: the warble, the spark screen with the tune, then the
// screen saver.
#include "screens/finale.h"

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "pc/seam.h"
#include "screens/colour.h"
#include "screens/typing_state.h"
#include "sound/speaker.h"
#include "sound/tune.h"

namespace {

constexpr std::uint16_t KEYBOARD_STATUS_PORT = 0x64;
constexpr std::uint8_t INPUT_BUFFER_FULL = 0x02;
// Lies outside the press codes, which are below 128, so a scan_code holding it never passes for a
// pressed key in the test below.
constexpr std::uint16_t SCAN_CONSUMED = 0xFF;
constexpr double SPARK_LIMIT_S = 120.0;

// Bit 1 of port 0x64 stays set until the keyboard controller has taken the last byte written to
// it. There is no time limit: the loop ends only when the bit clears.
void wait_input_buffer_empty() {
    while ((pc::inp(KEYBOARD_STATUS_PORT) & INPUT_BUFFER_FULL) != 0) {
    }
}

// The spark screen: a 7 x 7 square in a new colour at a random place, pass after pass,
// until a key event, or 120 seconds.
void run_spark_screen() {
    TypingState& ts = typing_state;
    const VideoInfo& info = startup_state.video_info;

    // The finished name is forgotten here, so the next key on the typing screen is compared with
    // the first letter again.
    ts.match_index = 0;
    key_state.scan_code = SCAN_CONSUMED;
    // Set once per run: the 120-second limit counts from here, while spark_start below is renewed
    // after each lights pause.
    ts.idle_start = clock_ms();
    std::int32_t spark_start = clock_ms();
    std::int32_t last_spark = spark_start;
    tune_state.index = 0;

    for (;;) {
        const auto tenths = static_cast<std::int16_t>(
            10.0 * (static_cast<double>(last_spark) - static_cast<double>(spark_start)) / 1000.0);
        tune_tick();
        // Tenths of a second, rounded down: 599 ms gives 5 and draws on, 600 ms gives 6 and pauses
        // to send the lights.
        if (tenths > 5) {
            tune_tick();
            set_lights(10);
            tune_tick();
            busy_wait(delay_table.long_pause);
            tune_tick();
            // The same wait as wait_input_buffer_empty, but with the tune ticked on every poll.
            for (;;) {
                tune_tick();
                if ((pc::inp(KEYBOARD_STATUS_PORT) & INPUT_BUFFER_FULL) == 0) {
                    break;
                }
            }
            busy_wait(delay_table.long_pause);
            tune_tick();
            // Key state recorded during the pause is dropped, so only a key after it can end the
            // sparks.
            key_state.key_down = 0;
            key_state.scan_code = SCAN_CONSUMED;
            spark_start = clock_ms();
        }
        ts.previous_colour = pick_colour(0, ts.previous_colour, info.colours);
        const int p = jox_rand();
        const int q = jox_rand();
        const auto x =
            static_cast<std::int16_t>(info.x_pixels * (p / static_cast<double>(RAND_MAX_VALUE)));
        const auto y =
            static_cast<std::int16_t>(info.y_pixels * (q / static_cast<double>(RAND_MAX_VALUE)));
        // A press leaves before the square is drawn; the key_down test after the square catches
        // the rest.
        if (key_state.scan_code < 128) {
            return;
        }
        // Three pixels each side of the centre: x = 100 fills 97 to 103.
        gfx_rectangle(GFX_FILL_INTERIOR, static_cast<std::int16_t>(x - 3),
                      static_cast<std::int16_t>(y - 3), static_cast<std::int16_t>(x + 3),
                      static_cast<std::int16_t>(y + 3));
        last_spark = clock_ms();
        if (key_state.key_down != 0) {
            return;
        }
        if (seconds_between(ts.idle_start, last_spark) >= SPARK_LIMIT_S) {
            return;
        }
    }
}

}  // namespace

// Both calls in run_finale clear key_down afterwards, so a key that arrives during the settling is
// not taken for a new one.
void keyboard_settle() {
    busy_wait(delay_table.long_pause);
    wait_input_buffer_empty();
    busy_wait(delay_table.long_pause);
}

void run_finale() {
    TypingState& ts = typing_state;

    if (run_settings.sound_off == 0) {
        // The delay table's value serves as a repeat count here; 0 would play no warble.
        for (std::uint32_t i = 1; i <= delay_table.short_delay; ++i) {
            sweep(25, 100, 5);
            sweep(100, 25, 5);
            set_lights(10);
        }
    } else {
        keyboard_settle();
        key_state.key_down = 0;
        key_state.scan_code = SCAN_CONSUMED;
    }
    gfx_clear_screen(0);

    run_spark_screen();

    gfx_clear_screen(0);
    keyboard_settle();
    key_state.key_down = 0;
    run_saver_and_come_back();
    gfx_out_font_text(run_settings.magic_name);
    ts.next_y = 0;
    // match_key returns to run_typing_screen, which adds the width of current_char to next_x.
    // Taking it off first puts the next character right after the name: a name 200 wide and a
    // letter 24 wide give 176, then 200.
    ts.next_x = static_cast<std::int16_t>(gfx_font_text_width(run_settings.magic_name) -
                                          gfx_font_text_width(ts.current_char));
}
