// Start-up and shut-down: the program's entry and every way it ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// The program's entry: never returns (every path ends through pc::dos::exit).
[[noreturn]] void run_program(std::span<const std::string> words);
[[noreturn]] void shut_down();
[[noreturn]] void font_error_exit(std::string_view message);
// An exit after the keyboard hook may be installed: vector 9 back first, then the code.
[[noreturn]] void exit_program(int code);

// Every global record of the program back to its start-up value (tests, a new run).
void reset_program_state();
