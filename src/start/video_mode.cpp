// Choosing the graphics mode: the first mode from 18 downwards that the adapter accepts
// and that is not a text mode; a display already in mode 18 or above stays as it is.
#include "start/video_mode.h"

#include "app/startup_state.h"
#include "gfx/gfx.h"
#include "pc/seam.h"
#include "screens/exits.h"

namespace {

constexpr std::int16_t MONOCHROME_TEXT_MODE = 7;
constexpr std::int16_t FIRST_GRAPHICS_MODE = 4;

}  // namespace

void choose_video_mode() {
    StartupState& ss = startup_state;
    ss.video_info = gfx_get_video_info();
    if (ss.video_info.mode >= ss.video_mode) {
        return;
    }
    // -1, the start-up mode, always sets; the search ends there at the latest.
    while (gfx_set_video_mode(ss.video_mode) == 0 && ss.video_mode > -1) {
        --ss.video_mode;
    }
    if (ss.video_mode == MONOCHROME_TEXT_MODE || ss.video_mode < FIRST_GRAPHICS_MODE) {
        gfx_set_video_mode(-1);
        gfx_clear_screen(0);
        gfx_out_text("\n\n Unable to set an appropriate video mode.");
        gfx_out_text("\n This software requires a graphics display system to operate.");
        gfx_out_text("\n If this is a Hercules monitor, run MSHERC before running JOX.");
        pc::dos::console_read();
        exit_program(1);
    }
    ss.video_info = gfx_get_video_info();
    gfx_clear_screen(0);
}
