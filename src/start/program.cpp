// The program's one way in: every module's records reset, then the start-up steps.
#include "start/program.h"

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "input/scan_table.h"
#include "pc/seam.h"
#include "screens/exits.h"
#include "screens/typing_state.h"
#include "sound/tune.h"
#include "start/fonts.h"
#include "start/startup.h"

// Wraps a run that can only leave by exception into a function that returns an exit code.
// program_main resets all records first and installs the scan table second, because the reset
// covers that table too. The last three functions answer a host's questions and start no run.
void reset_program_state() {
    gfx_reset();
    reset_run_settings();
    reset_startup_state();
    reset_delay_table();
    forget_clock();
    reset_rand();
    reset_keyboard_state();
    reset_scan_char_table();
    reset_lights_state();
    reset_tune_state();
    reset_typing_state();
    reset_font_search();
}

int program_main(std::span<const std::string> words) {
    return program_main(words, us_scan_char_table());
}

int program_main(std::span<const std::string> words, ScanTableBytes scan_chars) {
    reset_program_state();
    use_scan_char_table(scan_chars);
    try {
        run_program(words);
    } catch (const pc::ProgramExit& e) {
        return e.code;
    } catch (const pc::HostStop& stop) {
        // exit_program itself leaves by throwing ProgramExit, and the handler above does not cover
        // a throw from inside this one; without the inner try it would escape to the host.
        try {
            exit_program(stop.code);
        } catch (const pc::ProgramExit&) {
        }
        return stop.code;
    }
}

ScanTableBytes us_scan_char_table() {
    // The span has a fixed extent, so the pointer must really have that many characters behind it;
    // a table size changed on one side only stops the build.
    static_assert(PROGRAM_SCAN_TABLE_SIZE == SCAN_TABLE_SIZE);
    return ScanTableBytes(US_SCAN_CHAR_TABLE, PROGRAM_SCAN_TABLE_SIZE);
}

bool program_takes_name(std::span<const std::string> words) {
    return first_word_is_name(words);
}

std::string_view program_default_name() {
    return DEFAULT_MAGIC_NAME;
}
