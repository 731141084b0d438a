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

// The bounding box of the pixels that differ between two frames of the same size (x1, y1
// exclusive), or an empty box.
struct FrameBox {
    int x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};
FrameBox changed_box(const Frame& a, const Frame& b);

// Text modes: one line per cell row of the visual page, every column (trailing blanks
// kept), code page 437 as UTF-8, each line ended by "\n". Graphics modes: one line
// naming the mode, as "graphics mode 18 640x480 16 colours\n".
std::string text_dump(const VideoAdapter& video);

}  // namespace pc
