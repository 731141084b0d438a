// What the graphics library's font side (gfx_font.cpp) takes from its drawing side
// (gfx.cpp). Inside the library only (and its tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {
class VideoAdapter;
}

// What the font code shares with the drawing code.
namespace gfx_detail {
struct Point {
    int x;
    int y;
};
Point position();
void set_position(int x, int y);
std::int16_t drawing_colour();
// Plot one pixel of the active page in the drawing colour (clipped, not traced, no time):
// `v` is what the caller's own pc::video call gave.
void plot(pc::VideoAdapter& v, int x, int y);
// A solid line of one pixel in the drawing colour (clipped, not traced, no time).
void segment(pc::VideoAdapter& v, int x1, int y1, int x2, int y2);
// The drawing side's state back to its start (gfx_reset, in the font side, calls it).
void reset_drawing();
// Why each file the last gfx_register_fonts call skipped was rejected ("path: reason").
std::vector<std::string> font_rejections();
}  // namespace gfx_detail
