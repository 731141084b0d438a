// The adapter's cell fonts (glyph data in cell_font_data.cpp, made by
// tools/make_cell_fonts.py).
#include "pc/cell_font.h"

namespace pc {

const CellFont& cell_font(int height_px) {
    static const CellFont kFont8{8, 8, cell_font_data::kCellFont8};
    static const CellFont kFont14{8, 14, cell_font_data::kCellFont14};
    static const CellFont kFont16{8, 16, cell_font_data::kCellFont16};
    if (height_px < 14) return kFont8;
    if (height_px < 16) return kFont14;
    return kFont16;
}

}  // namespace pc
