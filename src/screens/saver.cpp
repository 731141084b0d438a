// The screen saver: the magic name at one random place after another, two seconds each
// with half a second of empty screen between, until the first key. It works in a text
// mode (on the next display page) and in a graphics mode (the screen saved and put back).
#include "screens/saver.h"

#include <cstdint>
#include <optional>

#include "app/common.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "pc/seam.h"
#include "screens/colour.h"
#include "screens/exits.h"
#include "sound/tune.h"

namespace {

constexpr double NAME_SHOWN_S = 2.0;
constexpr double SCREEN_EMPTY_S = 0.5;
constexpr const char* SAVER_NO_MEMORY_MESSAGE = "Error: Out of memory for the screen saver";

// The tune plays on, but stops at its end mark instead of starting again.
void tune_step() {
    if (TuneTable[tune_state.index] != 0) {
        tune_tick();
    }
}

bool key_waiting() {
    return pc::dos::console_status() || key_state.key_down != 0;
}

// Waits until limit_s seconds have passed since start, or a key comes.
void wait_or_key(std::int32_t start, double limit_s) {
    std::int32_t now = clock_ms();
    for (;;) {
        if (pc::dos::console_status()) {
            return;
        }
        if (key_state.key_down != 0) {
            return;
        }
        if (seconds_between(start, now) >= limit_s) {
            return;
        }
        tune_step();
        now = clock_ms();
    }
}

// rand() % range + 2. A range of 0 (the name one pixel narrower, or the font's ascent one
// pixel less, than the screen) has no place of its own: the name goes at 2.
std::int16_t random_place(int range) {
    const int r = jox_rand();
    if (range == 0) {
        return 2;
    }
    return static_cast<std::int16_t>(r % range + 2);
}

// No memory to save the screen: vector 9 back, the start-up mode with a message saying so,
// the lock flags back as at the normal end, and exit code 1.
[[noreturn]] void out_of_memory_exit() {
    remove_keyboard_hook();
    gfx_set_video_mode(-1);
    gfx_out_text(SAVER_NO_MEMORY_MESSAGE);
    restore_lock_flags(startup_state.saved_lock_flags);
    exit_program(1);
}

}  // namespace

void run_screen_saver() {
    const std::int16_t saved_text_colour = gfx_get_text_colour();
    const std::int32_t saved_background = gfx_get_background();
    const TextPosition saved_position = gfx_get_text_position();
    const VideoInfo info = gfx_get_video_info();

    if (run_settings.lights_on == 1) {
        set_lights(7);
    }
    int light_phase = 1;
    key_state.key_down = 0;
    const bool text_way = info.x_pixels == 0 || info.y_pixels == 0;

    bool pages_switched = false;
    std::int16_t active_page = 0;
    std::int16_t visual_page = 0;
    std::optional<pc::dos::Memory> saved_screen;
    std::int16_t w = 0;
    std::int16_t h = 0;
    const auto right = static_cast<std::int16_t>(info.x_pixels - 1);
    const auto bottom = static_cast<std::int16_t>(info.y_pixels - 1);

    if (text_way) {
        if (info.pages > 1) {
            active_page = gfx_get_active_page();
            visual_page = gfx_get_visual_page();
            gfx_set_active_page(static_cast<std::int16_t>(active_page + 1));
            gfx_set_visual_page(static_cast<std::int16_t>(visual_page + 1));
            pages_switched = true;
        }
    } else {
        const std::int32_t size = gfx_image_size(0, 0, right, bottom);
        saved_screen = pc::dos::allocate(static_cast<std::uint32_t>(size));
        if (!saved_screen) {
            out_of_memory_exit();
        }
        gfx_get_image(0, 0, right, bottom, saved_screen->bytes);
        FontInfo font_info;
        gfx_get_font_info(font_info);
        w = static_cast<std::int16_t>(info.x_pixels - gfx_font_text_width(run_settings.magic_name));
        h = static_cast<std::int16_t>(info.y_pixels - font_info.ascent);
    }

    gfx_set_text_colour(7);
    gfx_set_background(0);
    gfx_show_cursor(0);
    gfx_clear_screen(0);
    if (pc::dos::console_status()) {
        pc::dos::console_read();
    }

    std::int16_t last_colour = 0;
    do {
        tune_step();
        if (text_way) {
            const auto column = static_cast<std::int16_t>(jox_rand() % 64 + 2);
            const auto row = static_cast<std::int16_t>(jox_rand() % 19 + 2);
            gfx_set_text_position(row, column);
            gfx_out_text(run_settings.magic_name);
        } else {
            const std::int16_t x = random_place(w - 1);
            const std::int16_t y = random_place(h - 1);
            gfx_move_to(x, y);
            gfx_out_font_text(run_settings.magic_name);
        }
        std::int32_t start = clock_ms();
        if (run_settings.lights_on == 1) {
            set_lights(0);
        }
        tune_step();
        if (light_phase == 1) {
            light_phase = 0;
            if (run_settings.lights_on == 1) {
                set_lights(0);
            }
        } else {
            light_phase = 1;
            if (run_settings.lights_on == 1) {
                set_lights(7);
            }
        }
        wait_or_key(start, NAME_SHOWN_S);
        gfx_clear_screen(0);
        last_colour = pick_colour(0, last_colour, info.colours);
        gfx_set_text_colour(static_cast<std::int16_t>(jox_rand() % 14 + 2));
        start = clock_ms();
        wait_or_key(start, SCREEN_EMPTY_S);
    } while (!key_waiting());

    gfx_set_text_colour(saved_text_colour);
    gfx_set_background(saved_background);
    gfx_clear_screen(0);
    if (text_way) {
        if (pages_switched) {
            gfx_set_active_page(active_page);
            gfx_set_visual_page(visual_page);
        }
    } else {
        gfx_put_image(0, 0, saved_screen->bytes, GFX_PSET);
        pc::dos::free(*saved_screen);
    }
    gfx_set_text_position(saved_position.row, saved_position.column);
}
