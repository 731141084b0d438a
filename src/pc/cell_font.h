// The adapter's character cell fonts: 256 code page 437 glyphs, 8 pixels wide, in three
// heights (8x8 for 200-line screens, 8x14 for 350-line ones, 8x16 for VGA text and
// 480-line screens). One byte a glyph row, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pc {

struct CellFont {
    int width_px = 8;
    int height_px = 16;
    std::span<const std::uint8_t> bitmap;  // 256 glyphs of height_px rows each

    std::span<const std::uint8_t> glyph(unsigned char c) const {
        return bitmap.subspan(static_cast<std::size_t>(c) * static_cast<std::size_t>(height_px),
                              static_cast<std::size_t>(height_px));
    }
    // Whether pixel (x, y) of the glyph is set; false outside the cell.
    bool pixel(unsigned char c, int x, int y) const {
        if (x < 0 || x >= width_px || y < 0 || y >= height_px) return false;
        return (glyph(c)[static_cast<std::size_t>(y)] & (0x80u >> x)) != 0;
    }
};

// The font of a cell height: 8, 14 or 16 (a height below 14 gets 8x8, 14 and 15 get
// 8x14, taller cells 8x16).
const CellFont& cell_font(int height_px);

namespace cell_font_data {
extern const std::array<std::uint8_t, 256 * 8> kCellFont8;
extern const std::array<std::uint8_t, 256 * 14> kCellFont14;
extern const std::array<std::uint8_t, 256 * 16> kCellFont16;
}  // namespace cell_font_data

}  // namespace pc
