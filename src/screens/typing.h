// The typing screen: the program's main loop.
#pragma once

#include <cstdint>
#include <string_view>

struct FontInfo;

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

inline constexpr const char* SAVER_FONT = "t'roman'h40w24b";
inline constexpr int GREY_SCAN_CODE_COUNT = 25;
extern const std::uint8_t GREY_SCAN_CODES[GREY_SCAN_CODE_COUNT];

struct TypingFont {
    const char* size_part;
    std::int16_t nominal_height;
    std::int16_t nominal_width;
};
extern const TypingFont TYPING_FONTS[3];  // below 2, exactly 2, above 2

[[noreturn]] void run_typing_screen();

// Font steps shared by the screens: select a font or read its information, and end the
// program through font_error_exit when that fails.
void select_font_or_exit(std::string_view options);
void read_font_info_or_exit(FontInfo& info);
// The screen saver from the typing screen or the finale: SAVER_FONT, the saver, the
// speaker silenced if a note was playing, the typing font again, a new idle start, and a
// cleared screen with the graphics position at the top-left.
void run_saver_and_come_back();
