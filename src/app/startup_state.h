// What start-up found and chose: what is put back at the end, the display's description,
// the graphics mode.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"

struct StartupState {
    std::uint8_t saved_lock_flags = 0;
    std::uint16_t saved_cursor_shape = 0;
    std::int16_t saved_text_colour = 0;
    std::int32_t saved_background = 0;
    VideoInfo video_info{};
    std::int16_t video_mode = 18;
};

extern StartupState startup_state;

// startup_state back to its start value (a new run).
void reset_startup_state();
