// Rasterising a scalable font with FreeType into one-bit raster sizes.
#pragma once

#include <string>
#include <vector>

#include "fon_writer.h"

namespace fonbuild {

struct RasterSize {
    FontHeader header;
    std::vector<RasterGlyph> glyphs;
};

// Each size of `pixel_heights`, ASCII 32 to 126 of the font file at `font_path`, hinted
// and one bit per pixel, at the largest pixels-per-em whose ink for those characters
// fits the cell height. Throws std::runtime_error on a FreeType failure.
std::vector<RasterSize> rasterise(const std::string& font_path,
                                  const std::vector<int>& pixel_heights,
                                  const std::string& face_name, const std::string& copyright);

}  // namespace fonbuild
