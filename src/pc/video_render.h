// What the hosts show of the video adapter: the visual page as 0xRRGGBB pixels at the
// mode's own size, and the text dump of a text page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

class VideoAdapter;

struct Frame {
    int width_px = 0;
    int height_px = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
};

// The visual page drawn in the current palette: graphics modes pixel for pixel, text modes
// with the adapter's cell font (8 pixels a column, the mode's cell height a row). The
// blinking bit of an attribute is shown as a steady colour; the cursor is not drawn.
Frame render(const VideoAdapter& video);
// The same into `frame`, reusing its storage (the desktop's presents).
void render_into(const VideoAdapter& video, Frame& frame);

// Text modes: one line per cell row of the visual page, every column (trailing blanks
// kept), code page 437 as UTF-8, each line ended by "\n". Graphics modes: one line
// naming the mode, as "graphics mode 18 640x480 16 colours\n".
std::string text_dump(const VideoAdapter& video);

}  // namespace pc
