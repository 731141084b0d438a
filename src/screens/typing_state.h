// What the typing screen, the title and the finale share: the typing state and the
// round trip through the screen saver.
#pragma once

#include <cstdint>

struct TypingState {
    char typing_font[256] = {};
    std::int16_t nominal_height = 0;
    std::int16_t nominal_width = 0;
    std::int16_t next_x = 0;
    std::int16_t next_y = 0;
    std::int16_t char_x = 0;
    std::int16_t char_y = 0;
    char current_char[2] = {};
    std::int16_t previous_colour = 0;
    std::int32_t idle_start = 0;
    std::uint16_t saved_scan = 0;
    std::int16_t table_char = 0;
    bool char_replaced = false;
    std::uint16_t match_index = 0;
};

extern TypingState typing_state;

// typing_state back to its start value (a new run).
void reset_typing_state();

inline constexpr const char* SAVER_FONT = "t'roman'h40w24b";

// The screen saver from the typing screen or the finale: SAVER_FONT, the saver, the
// speaker silenced if a note was playing, the typing font again, a new idle start, and a
// cleared screen with the graphics position at the top-left.
void run_saver_and_come_back();
