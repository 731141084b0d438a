// The .FON font file reader.
//
// A .FON file is an NE executable whose resources hold one FONT (8008h) per size; a bare
// .FNT file is one such FONT on its own. FONT versions 2.00 and 3.00 are read, raster and
// vector faces alike. Files are untrusted: every offset and length is checked before use,
// and a file that fails any check is rejected whole with a message naming the fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fon {

// Raster glyph: `width` pixel columns stored as ceil(width / 8) strips of `pix_height`
// bytes each, the most significant bit leftmost.
// Vector glyph: points [first_point, first_point + point_count) of Font::stroke_points; `width`
// is the advance in grid units.
struct Glyph {
    int width = 0;
    std::uint32_t bits_offset = 0;  // raster: into Font::bits
    std::uint32_t ink = 0;          // raster: number of set pixels
    std::uint32_t first_point = 0;  // vector
    std::uint32_t point_count = 0;  // vector
};

// One point of a vector glyph, relative to the cell's top left, in grid units.
// `draw` false starts a new polyline at the point (pen up, then move).
struct StrokePoint {
    int x = 0;
    int y = 0;
    bool draw = false;
};

// One size of a face: a FONT resource.
struct Font {
    int version = 0;  // 0x200 or 0x300
    bool vector = false;
    std::string copyright;
    int points = 0;  // nominal size
    int vert_res = 0;
    int horiz_res = 0;
    int ascent = 0;
    int internal_leading = 0;
    int external_leading = 0;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    int weight = 0;
    int char_set = 0;
    int pix_width = 0;  // 0: proportional
    int pix_height = 0;
    int pitch_and_family = 0;
    int avg_width = 0;
    int max_width = 0;
    int first_char = 0;
    int last_char = 0;
    int default_char = 0;  // relative to first_char
    int break_char = 0;    // relative to first_char
    std::string device_name;
    std::string face_name;

    std::vector<Glyph> glyphs;               // last_char - first_char + 1
    std::vector<std::uint8_t> bits;          // raster: the FONT resource, holding the strips
    std::vector<StrokePoint> stroke_points;  // vector points, all glyphs

    // The glyph for character code `c`: its own, or the default character's for a code
    // outside the font; nullptr when neither exists.
    const Glyph* glyph(unsigned char c) const;
    // Raster: whether pixel (x, y) of `g` is set (x < g.width, y < pix_height).
    bool pixel(const Glyph& g, int x, int y) const;
    std::span<const StrokePoint> strokes(const Glyph& g) const;
};

struct ReadResult {
    std::vector<Font> fonts;
    std::string error;  // empty when the file was read
    bool ok() const { return error.empty(); }
};

// Reads a .FON (NE container) or a bare .FNT file. On any fault `fonts` is empty and
// `error` names it.
ReadResult read_fon(std::span<const std::uint8_t> file);

// Reads one FONT resource (the bytes of a bare .FNT file).
ReadResult read_fnt(std::span<const std::uint8_t> resource);

}  // namespace fon
