// Writing .FON files: FONT resources (raster 3.00, vector 2.00) in an NE container with a
// font directory, laid out so that any reader of the format can load them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fonbuild {

// A raster glyph: `width` columns by the font's pix_height rows, one byte (0 or 1) per
// pixel, row by row.
struct RasterGlyph {
    int width = 0;
    std::vector<std::uint8_t> pixels;
};

// A vector glyph: polylines in grid units from the cell's top left, y downward.
struct VectorGlyph {
    struct Point {
        int x;
        int y;
    };
    int width = 0;  // advance
    std::vector<std::vector<Point>> polylines;
};

// The header fields a builder chooses; the writer fills in sizes and offsets.
struct FontHeader {
    std::string copyright;
    std::string face_name;
    int points = 0;
    int vert_res = 96;
    int horiz_res = 96;
    int ascent = 0;
    int internal_leading = 0;
    int external_leading = 0;
    int weight = 400;
    int char_set = 0;
    int pix_width = 0;  // 0: proportional
    int pix_height = 0;
    int pitch_and_family = 0;
    int avg_width = 0;
    int max_width = 0;
    int first_char = 32;
    int last_char = 126;
    int default_char = 0;  // relative to first_char
    int break_char = 0;    // relative to first_char
};

// One FONT resource, version 3.00, raster; glyphs.size() == last_char - first_char + 1.
std::vector<std::uint8_t> write_raster_font(const FontHeader& header,
                                            std::span<const RasterGlyph> glyphs);
// One FONT resource, version 2.00, vector, proportional; glyphs as above.
std::vector<std::uint8_t> write_vector_font(const FontHeader& header,
                                            std::span<const VectorGlyph> glyphs);

// The whole .FON file: MZ stub, NE header, resource table (font directory and one FONT
// per entry of `fonts`), module names. `module` names the library (e.g. "ROMAN");
// `description` is the non-resident name (e.g. "FONTRES 100,96,96 : Roman").
std::vector<std::uint8_t> write_fon(std::span<const std::vector<std::uint8_t>> fonts,
                                    const std::string& module, const std::string& description);

}  // namespace fonbuild
