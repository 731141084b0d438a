// Rendering the video adapter for the hosts (PNG and text dumps, the desktop window).
#include "pc/video_render.h"

#include <algorithm>
#include <cstring>

#include "pc/cell_font.h"
#include "pc/trace.h"
#include "pc/video.h"

namespace pc {
namespace {

// Expects the frame to be sized already by render_into(), as it writes through raw pointers
// without checking bounds.
void render_text(const VideoAdapter& video, Frame& frame) {
    const ModeInfo& m = video.mode();
    const CellFont& font = cell_font(m.cell_height);
    const auto& palette = video.palette();
    const auto cells = video.cells(video.visual_page());
    const auto width = static_cast<std::size_t>(frame.width_px);
    for (int row = 0; row < m.rows; ++row) {
        for (int column = 0; column < m.columns; ++column) {
            const TextCell cell = cells[static_cast<std::size_t>(row * m.columns + column)];
            const std::uint32_t fg = palette[cell.attr & 0x0F];
            // The mask drops bit 7, the blink bit, leaving 8 background colours: attribute 0x9F
            // draws colour 15 on colour 1.
            const std::uint32_t bg = palette[(cell.attr >> 4) & 0x07];
            const auto glyph = font.glyph(cell.ch);
            for (int y = 0; y < font.height_px; ++y) {
                const unsigned bits = glyph[static_cast<std::size_t>(y)];
                std::uint32_t* out =
                    &frame.rgb[static_cast<std::size_t>(row * font.height_px + y) * width +
                               static_cast<std::size_t>(column * font.width_px)];
                // The top bit of a glyph byte is its leftmost pixel.
                for (int x = 0; x < font.width_px; ++x) out[x] = bits & (0x80u >> x) ? fg : bg;
            }
        }
    }
}

}  // namespace

void render_into(const VideoAdapter& video, Frame& frame) {
    const ModeInfo& m = video.mode();
    if (m.text) {
        // Sized from the font itself, because render_text() steps by the font's dimensions.
        frame.width_px = m.columns * cell_font(m.cell_height).width_px;
        frame.height_px = m.rows * cell_font(m.cell_height).height_px;
    } else {
        frame.width_px = m.width_px;
        frame.height_px = m.height_px;
    }
    frame.rgb.assign(
        static_cast<std::size_t>(frame.width_px) * static_cast<std::size_t>(frame.height_px), 0);
    if (m.text) {
        render_text(video, frame);
        return;
    }
    const auto& palette = video.palette();
    const auto pixels = video.pixels(video.visual_page());
    for (std::size_t i = 0; i < pixels.size() && i < frame.rgb.size(); ++i)
        frame.rgb[i] = palette[pixels[i]];
}

Frame render(const VideoAdapter& video) {
    Frame frame;
    render_into(video, frame);
    return frame;
}

// Both frames must have the same size, since the width and height of a also index b. The box
// starts inside out, so if no row differs it comes back as empty. Pixels differing at (10, 3) and
// (4, 7) give x 4 to 11 and y 3 to 8, ends exclusive.
FrameBox changed_box(const Frame& a, const Frame& b) {
    FrameBox box{a.width_px, a.height_px, 0, 0};
    const auto w = static_cast<std::size_t>(a.width_px);
    for (int y = 0; y < a.height_px; ++y) {
        const std::uint32_t* ra = a.rgb.data() + static_cast<std::size_t>(y) * w;
        const std::uint32_t* rb = b.rgb.data() + static_cast<std::size_t>(y) * w;
        if (std::memcmp(ra, rb, w * sizeof(std::uint32_t)) == 0) continue;
        // The row is known to differ somewhere, and that is what stops both scans before they
        // leave it.
        int x0 = 0;
        while (ra[x0] == rb[x0]) ++x0;
        int x1 = a.width_px;
        while (ra[x1 - 1] == rb[x1 - 1]) --x1;
        box.x0 = std::min(box.x0, x0);
        box.x1 = std::max(box.x1, x1);
        box.y0 = std::min(box.y0, y);
        // Rows are visited downwards, so the last differing row sets the end.
        box.y1 = y + 1;
    }
    return box;
}

// Only characters are written; attributes are lost.
std::string text_dump(const VideoAdapter& video) {
    const ModeInfo& m = video.mode();
    std::string out;
    if (!m.text) {
        out = "graphics mode " + std::to_string(m.mode) + " " + std::to_string(m.width_px) + "x" +
              std::to_string(m.height_px) + " " + std::to_string(m.colours) + " colours\n";
        return out;
    }
    const auto cells = video.cells(video.visual_page());
    for (int row = 0; row < m.rows; ++row) {
        for (int column = 0; column < m.columns; ++column)
            append_cp437_utf8(out, cells[static_cast<std::size_t>(row * m.columns + column)].ch);
        out += '\n';
    }
    return out;
}

}  // namespace pc
