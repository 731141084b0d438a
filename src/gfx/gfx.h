// The graphics library: every drawing call of the program.
//
// Pixels count from (0, 0) top left; text rows and columns from 1. Each call goes
// through the pc:: seam (one instruction boundary, time in proportion to the pixels it
// touches) and is traced under the kinds of the jox-sim trace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct VideoInfo {
    std::int16_t x_pixels = 0;  // 0 in text modes
    std::int16_t y_pixels = 0;
    std::int16_t text_columns = 0;
    std::int16_t text_rows = 0;
    std::int16_t colours = 0;
    std::int16_t bits_per_pixel = 0;
    std::int16_t pages = 0;
    std::int16_t mode = 0;
    std::int16_t adapter = 0;
    std::int16_t monitor = 0;
    std::int16_t memory = 0;  // KB of display memory
};

struct FontInfo {
    std::int16_t type = 0;  // non-zero: stroke (vector) face
    std::int16_t ascent = 0;
    std::int16_t pixel_width = 0;  // 0: proportional
    std::int16_t pixel_height = 0;
    std::int16_t average_width = 0;
    char file_name[81] = {};
    char face_name[32] = {};
};

struct TextPosition {
    std::int16_t row = 1;
    std::int16_t column = 1;
};

// Face keys of the option strings "t'key'hNwNb".
inline constexpr const char* FACE_KEYS[6] = {"courier", "helv",   "tms rmn",
                                             "modern",  "script", "roman"};

// --- modes ---
std::int16_t gfx_set_video_mode(std::int16_t mode);  // 0 = failure; -1 = start-up mode
VideoInfo gfx_get_video_info();
void gfx_clear_screen(std::int16_t area);  // 0: whole screen

// --- colours and text ---
std::int16_t gfx_set_colour(std::int16_t colour);  // returns the previous colour
std::int16_t gfx_get_colour();
std::int16_t gfx_set_text_colour(std::int16_t colour);
std::int16_t gfx_get_text_colour();
std::int32_t gfx_set_background(std::int32_t colour);
std::int32_t gfx_get_background();
TextPosition gfx_set_text_position(std::int16_t row, std::int16_t column);  // previous
TextPosition gfx_get_text_position();
std::uint16_t gfx_set_cursor_shape(std::uint16_t shape);  // high byte start line, low end
std::uint16_t gfx_get_cursor_shape();
std::int16_t gfx_show_cursor(std::int16_t on);  // returns the previous state
void gfx_out_text(std::string_view text);       // adapter font, "\n" = next line

// --- lines, rectangles, images ---
void gfx_move_to(std::int16_t x, std::int16_t y);
void gfx_line_to(std::int16_t x, std::int16_t y);
void gfx_set_line_pattern(std::uint16_t mask);  // bit 15 first; FFFFh solid
inline constexpr std::int16_t GFX_FILL_INTERIOR = 3;
inline constexpr std::int16_t GFX_BORDER = 2;
void gfx_rectangle(std::int16_t control, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                   std::int16_t y2);
std::int32_t gfx_image_size(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void gfx_get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::span<std::uint8_t> buffer);
inline constexpr std::int16_t GFX_PSET = 3;
void gfx_put_image(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer,
                   std::int16_t action);

// --- pages ---
std::int16_t gfx_get_active_page();
std::int16_t gfx_get_visual_page();
std::int16_t gfx_set_active_page(std::int16_t page);  // previous page, or -1 if refused
std::int16_t gfx_set_visual_page(std::int16_t page);

// --- fonts ---
std::int16_t gfx_register_fonts(std::string_view pattern);  // count; 0 or less = failure
void gfx_unregister_fonts();
std::int16_t gfx_set_font(std::string_view options);  // 0 = success
std::int16_t gfx_get_font_info(FontInfo& info);       // 0 = success
void gfx_out_font_text(std::string_view text);
std::int16_t gfx_font_text_width(std::string_view text);

// Resets the library's state, drawing and fonts (a new run).
void gfx_reset();
