// The typing screen: one large character per key, twice, in a new colour, left to right,
// wrapping near the right edge and starting a new page near the bottom.
#include "screens/typing.h"

#include <cstdio>

#include "app/common.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "input/scan_table.h"
#include "pc/seam.h"
#include "screens/colour.h"
#include "screens/exits.h"
#include "screens/magic_name.h"
#include "screens/typing_state.h"
#include "sound/speaker.h"
#include "sound/tune.h"

const std::uint8_t GREY_SCAN_CODES[GREY_SCAN_CODE_COUNT] = {
    1, 14, 15, 28, 29, 42, 54, 55, 56, 58,   // Esc, Backspace, Tab, Enter, Ctrl, Shifts,
                                             // keypad *, Alt, Caps Lock
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68,  // F1 to F10
    69, 70, 74, 78, 84,                      // Num Lock, Scroll Lock, keypad - and +, SysRq
};

const TypingFont TYPING_FONTS[3] = {
    {"h40w24b", 40, 24},
    {"h75w48b", 75, 48},
    {"h150w96b", 150, 96},
};

namespace {

constexpr std::uint16_t KEYBOARD_DATA_PORT = 0x60;
constexpr std::uint8_t RESEND_REQUEST = 0xFE;
constexpr std::uint16_t SCAN_CONSUMED = 0xFF;
constexpr char NO_CHARACTER = '~';

bool is_grey(std::uint16_t scan) {
    for (const std::uint8_t grey : GREY_SCAN_CODES) {
        if (grey == scan) {
            return true;
        }
    }
    return false;
}

const TypingFont& typing_font_for(std::int16_t font_size) {
    if (font_size < 2) {
        return TYPING_FONTS[0];
    }
    return font_size == 2 ? TYPING_FONTS[1] : TYPING_FONTS[2];
}

void draw_current_char() {
    gfx_out_font_text(typing_state.current_char);
}

std::int16_t current_char_width() {
    return gfx_font_text_width(typing_state.current_char);
}

// After a minute without a key: the saver, then the last character alone at the top-left.
void idle_sequence() {
    TypingState& ts = typing_state;
    run_saver_and_come_back();
    if (ts.current_char[0] != '\0') {
        draw_current_char();
    }
    ts.char_x = current_char_width();
    ts.next_x = ts.char_x;
    ts.next_y = 0;
    ts.char_y = 0;
}

// Polls until a key is taken, running the idle sequence when a minute has gone by.
void poll_for_key() {
    TypingState& ts = typing_state;
    for (;;) {
        if (idle_expired(ts.idle_start, clock_ms())) {
            idle_sequence();
        }
        if (pc::inp(KEYBOARD_DATA_PORT) == RESEND_REQUEST) {
            set_lights(10);
        }
        std::uint16_t taken = 0;
        if (key_state.key_down != 0) {
            const std::uint16_t scan = key_state.scan_code;
            // After a scan code 0 the consumed marker stays with key_down still set; such
            // a poll, like any code beyond the table, takes no key.
            if (scan < SCAN_TABLE_SIZE) {
                ts.saved_scan = scan;
                ts.table_char =
                    static_cast<std::int16_t>(static_cast<signed char>(ScanCharTable[scan]));
                taken = scan;
            }
            key_state.scan_code = SCAN_CONSUMED;
        }
        if (taken != 0) {
            return;
        }
        // The third Ctrl+Scroll Lock press can come and go before any poll sees it (inside
        // a click, with interrupts off); the count stays, and a poll without a key ends.
        if (key_state.exit_count > EXIT_COUNT_LIMIT) {
            shut_down();
        }
    }
}

void choose_current_char() {
    TypingState& ts = typing_state;
    ts.current_char[0] = static_cast<char>(ts.table_char);
    ts.current_char[1] = '\0';
    if (ts.current_char[0] == NO_CHARACTER) {
        do {
            ts.current_char[0] = ScanCharTable[2 + jox_rand() % 89];
        } while (ts.current_char[0] == NO_CHARACTER);
        ts.char_replaced = true;
    }
}

}  // namespace

void run_typing_screen() {
    TypingState& ts = typing_state;
    const VideoInfo& info = startup_state.video_info;

    const TypingFont& font = typing_font_for(run_settings.font_size);
    std::snprintf(ts.typing_font, sizeof ts.typing_font, "t'%s'%s", FACE_KEYS[5], font.size_part);
    ts.nominal_height = font.nominal_height;
    ts.nominal_width = font.nominal_width;
    select_font_or_exit(ts.typing_font);
    gfx_clear_screen(0);
    if (run_settings.lights_on == 1) {
        clear_num_flag();
        clear_scroll_flag();
        clear_caps_flag();
    }
    FontInfo font_info;
    read_font_info_or_exit(font_info);
    gfx_move_to(0, 0);
    ts.next_x = gfx_font_text_width(run_settings.magic_name);
    gfx_out_font_text(run_settings.magic_name);
    ts.next_y = 0;

    for (;;) {
        ts.char_x = ts.next_x;
        ts.char_y = ts.next_y;
        gfx_move_to(ts.char_x, ts.char_y);
        ts.previous_colour = pick_colour(0, ts.previous_colour, info.colours);
        ts.char_replaced = false;
        ts.idle_start = clock_ms();

        poll_for_key();

        choose_current_char();
        draw_current_char();
        key_state.key_down = 0;
        gfx_move_to(static_cast<std::int16_t>(ts.char_x + 1),
                    static_cast<std::int16_t>(ts.char_y + 1));
        draw_current_char();

        match_key(ts.table_char, ts.char_replaced, ts.saved_scan);

        if (run_settings.sound_off == 0 && run_settings.grey_sounds == 1 &&
            is_grey(ts.saved_scan)) {
            set_lights(10);
            click();
        }

        ts.next_x = static_cast<std::int16_t>(ts.next_x + current_char_width());
        if (ts.next_x >= info.x_pixels - 1.2 * ts.nominal_width) {
            ts.next_x = 0;
            ts.next_y = static_cast<std::int16_t>(ts.next_y + ts.nominal_height);
        }
        if (ts.next_y >= info.y_pixels - ts.nominal_height) {
            ts.next_x = current_char_width();
            ts.next_y = 0;
            gfx_clear_screen(0);
            gfx_move_to(0, 0);
            draw_current_char();
        }

        if (key_state.exit_count > EXIT_COUNT_LIMIT) {
            shut_down();
        }
    }
}
