// Start-up: the order in which the program prepares the machine and runs its screens.
#include "start/startup.h"

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "pc/seam.h"
#include "screens/title.h"
#include "screens/typing.h"
#include "screens/typing_state.h"
#include "sound/tune.h"
#include "start/fonts.h"
#include "start/help.h"
#include "start/video_mode.h"

namespace {

// BIOS data area, segment 40h.
constexpr std::uint16_t BDA_KEYBOARD_FLAGS = 0x17;
constexpr std::uint16_t BDA_KEYBOARD_TYPE = 0x96;
constexpr std::uint8_t ENHANCED_KEYBOARD = 0x10;

constexpr std::uint16_t ENHANCED_READ_FN = 0x10;
constexpr std::uint16_t ENHANCED_STATUS_FN = 0x11;

constexpr std::int16_t FIRST_GRAPHICS_MODE = 18;

}  // namespace

void run_program(std::span<const std::string> words) {
    StartupState& ss = startup_state;

    // 1. Defaults.
    reset_run_settings();
    ss.video_mode = FIRST_GRAPHICS_MODE;

    // 2. About two seconds of calibration.
    init_delay_table();

    // 3. Keyboard type.
    if ((pc::peek(BDA_KEYBOARD_TYPE) & ENHANCED_KEYBOARD) != 0) {
        run_settings.kbd_read_fn = ENHANCED_READ_FN;
        run_settings.kbd_status_fn = ENHANCED_STATUS_FN;
    }

    // 4 to 6. What start-up found.
    ss.saved_lock_flags = pc::peek(BDA_KEYBOARD_FLAGS);
    ss.video_info = gfx_get_video_info();
    ss.saved_cursor_shape = gfx_get_cursor_shape();
    ss.saved_text_colour = gfx_get_text_colour();
    ss.saved_background = gfx_get_background();

    // 7.
    gfx_clear_screen(0);

    // 8 to 10. The command line; "?" ends the program after the help pages.
    if (parse_command_line(words)) {
        show_help();
    }
    complete_magic_name();

    // 11. Where the fonts are.
    locate_font_directory(words.empty() ? std::string_view() : std::string_view(words[0]));

    // 12. The low 16 bits of the calendar time seed the generator.
    jox_srand(static_cast<std::uint32_t>(pc::dos::calendar_time()) & 0xFFFFu);

    // 13 and 14. Fonts, then the graphics mode.
    register_fonts_or_prompt();
    choose_video_mode();

    // 15 and 16. The title installs the keyboard hook; the typing screen never returns.
    run_title_screen();
    run_typing_screen();
}
