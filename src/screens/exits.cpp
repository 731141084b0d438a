// Every way the program ends: the normal end, a font error, and the one door out that
// every other end goes through.
#include "screens/exits.h"

#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "pc/seam.h"

namespace {

constexpr std::int16_t START_UP_MODE = -1;
// From this mode on a font error is written on the graphics screen itself.
constexpr std::int16_t FIRST_MODE_KEPT_ON_ERROR = 15;

}  // namespace

void shut_down() {
    remove_keyboard_hook();
    gfx_set_video_mode(START_UP_MODE);
    gfx_clear_screen(0);
    gfx_unregister_fonts();
    restore_lock_flags(startup_state.saved_lock_flags);
    exit_program(0);
}

void font_error_exit(std::string_view message) {
    if (startup_state.video_mode < FIRST_MODE_KEPT_ON_ERROR) {
        gfx_set_video_mode(START_UP_MODE);
    }
    gfx_out_text(message);
    exit_program(1);
}

void exit_program(int code) {
    remove_keyboard_hook();
    pc::dos::exit(code);
}

void select_font_or_exit(std::string_view options) {
    if (gfx_set_font(options) != 0) {
        font_error_exit("Error: Can't set font");
    }
}

void read_font_info_or_exit(FontInfo& info) {
    if (gfx_get_font_info(info) != 0) {
        font_error_exit("Error: Can't get font information");
    }
}
