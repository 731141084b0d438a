/*
 * Renders code page 437 from a scalable font into fixed-height cells, one set for each requested
 * pixel height. For each height it lowers the pixels-per-em until the ink of ASCII 32 to 126 fits,
 * places the baseline, then draws characters 1 to 255 into cells and gathers their widths for the
 * header. The steps share the face's current size: measuring leaves it at the size chosen, drawing
 * depends on it, and a character drawn smaller must put it back.
 */
#include "raster.h"

#include <ft2build.h>

#include "pc/cp437.h"
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace fonbuild {

namespace {

constexpr int kFirst = 32;  // the characters the sizes are fitted to
constexpr int kLast = 126;
constexpr int kFirstCp437 = 1;  // the characters each size holds: code page 437
constexpr int kLastCp437 = 255;
constexpr int kDpi = 96;

struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

void check(FT_Error error, const std::string& what) {
    if (error != 0)
        throw std::runtime_error(what + " (FreeType error " + std::to_string(error) + ")");
}

// FT_LOAD_RENDER makes loading a character also draw it; the two mono flags choose hinting for
// one-bit output and the one-bit bitmap that render() insists on.
constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;

// One rendered character: its bitmap and where it sits.
struct Rendered {
    int advance = 0;
    int left = 0;
    int top = 0;  // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> pixels;  // width * rows, 0 or 1
};

// Draws at whatever size was last set on the face. The pixels are copied out because the face has
// a single glyph slot, which the next load overwrites.
Rendered render(FT_Face face, char32_t code) {
    check(FT_Load_Char(face, static_cast<FT_ULong>(code), kLoadFlags),
          "cannot render character " + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // A blank character such as the space has no rows, so its pixel mode does not matter.
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows != 0) {
        throw std::runtime_error("FreeType gave no one-bit bitmap");
    }
    Rendered r;
    // The advance is in 64ths of a pixel; adding 32 rounds to the nearest pixel, so 608 (9.5)
    // becomes 10.
    r.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    r.width = static_cast<int>(bm.width);
    r.rows = static_cast<int>(bm.rows);
    r.pixels.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.rows));
    // With a negative pitch the rows are taken bottom first, so the source row is flipped and row
    // 0 of the result is the top one either way.
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int y = 0; y < r.rows; ++y) {
        const int src_row = bm.pitch < 0 ? r.rows - 1 - y : y;
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(src_row) * pitch;
        for (int x = 0; x < r.width; ++x) {
            // Eight pixels to a byte, leftmost in the high bit: x = 10 is byte 1, mask 0x20.
            const bool on = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
            r.pixels[static_cast<std::size_t>(y * r.width + x)] = on ? 1 : 0;
        }
    }
    return r;
}

struct Ink {
    int above = 0;  // rows above the baseline
    int below = 0;  // rows below it
};

// The two extremes may come from different characters, so their sum is the height needed to hold
// the whole range on one baseline. The face stays set to `ppem` afterwards.
Ink measure(FT_Face face, int ppem) {
    check(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)), "cannot set the size");
    Ink ink;
    for (int c = kFirst; c <= kLast; ++c) {
        const Rendered r = render(face, static_cast<char32_t>(c));
        if (r.rows == 0) continue;
        ink.above = std::max(ink.above, r.top);
        // A bitmap of 9 rows with its top 7 above the baseline reaches 2 below it. Ink that ends
        // above the baseline gives a negative number, which the starting 0 outweighs.
        ink.below = std::max(ink.below, r.rows - r.top);
    }
    return ink;
}

// Code page 437 character `c` at the size's ppem; a character beyond ASCII whose ink
// would leave the cell (capitals with accents, box drawing) is drawn smaller until it fits.
// A character the font lacks is drawn as "?".
Rendered render_fitting(FT_Face face, int c, int ppem, int ascent, int height) {
    char32_t code = pc::cp437_to_unicode(static_cast<std::uint8_t>(c));
    if (FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) == 0) code = U'?';
    Rendered r = render(face, code);
    // ASCII is never shrunk on its own: the size was chosen from these same characters, and they
    // keep a common scale.
    if (c >= kFirst && c <= kLast) return r;
    int size = ppem;
    while (size > 1 && r.rows > 0 && (r.top > ascent || r.rows - r.top > height - ascent)) {
        --size;
        check(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), "cannot set the size");
        r = render(face, code);
    }
    // The next character is drawn without setting a size first, so the shared face has to return
    // to `ppem`.
    if (size != ppem)
        check(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)), "cannot set the size");
    return r;
}

}  // namespace

std::vector<RasterSize> rasterise(const std::string& font_path,
                                  const std::vector<int>& pixel_heights,
                                  const std::string& face_name, const std::string& copyright) {
    FT_Library raw_lib = nullptr;
    check(FT_Init_FreeType(&raw_lib), "cannot start FreeType");
    // Declared before `face` so that it is destroyed after it: FT_Done_FreeType also discards
    // faces still open, and closing one after that would free it twice.
    const Library lib(raw_lib);
    FT_Face raw_face = nullptr;
    check(FT_New_Face(lib.get(), font_path.c_str(), 0, &raw_face), "cannot open " + font_path);
    const Face face(raw_face);
    const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;

    std::vector<RasterSize> sizes;
    for (const int height : pixel_heights) {
        if (height < 1 || height > 255) throw std::runtime_error("pixel height out of range");
        int ppem = height;
        Ink ink = measure(face.get(), ppem);
        // The search only goes down from the cell height, so the first size that fits is the
        // largest one not above that height.
        while (ppem > 1 && ink.above + ink.below > height) {
            --ppem;
            ink = measure(face.get(), ppem);
        }
        const int spare = height - (ink.above + ink.below);
        // Spare rows are split around the ink, an odd one going above: height 12 with 9 rows above
        // and 2 below leaves 1 spare, so the ascent is 10.
        const int ascent = ink.above + (spare + 1) / 2;

        RasterSize size;
        FontHeader& h = size.header;
        h.copyright = copyright;
        h.face_name = face_name;
        // Pixels to points, rounded to nearest: 13 pixels at 96 dpi are 9.75 points, stored as 10.
        h.points = (ppem * 72 + kDpi / 2) / kDpi;
        h.vert_res = kDpi;
        h.horiz_res = kDpi;
        h.ascent = ascent;
        h.internal_leading = std::max(0, height - ppem);
        h.weight = bold ? 700 : 400;
        h.pix_width = 0;
        h.pix_height = height;
        h.pitch_and_family = 0x21;  // swiss, variable pitch
        h.char_set = 255;           // OEM: code page 437
        h.first_char = kFirstCp437;
        h.last_char = kLastCp437;
        // Stored relative to the first character, so '?' (63) becomes 62 and the space below
        // becomes 31.
        h.default_char = '?' - kFirstCp437;
        h.break_char = ' ' - kFirstCp437;

        int total_width = 0;
        for (int c = kFirstCp437; c <= kLastCp437; ++c) {
            const Rendered r = render_fitting(face.get(), c, ppem, ascent, height);
            // The cell holds the whole advance and every inked column.
            const int x0 = std::min(0, r.left);
            // With left -1, advance 7 and 8 inked columns, x0 is -1 and x1 is 7: the cell is 8
            // wide and the first inked column lands in column 0.
            const int x1 = std::max(r.advance, r.left + r.width);
            RasterGlyph g;
            g.width = x1 - x0;
            g.pixels.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(height),
                            0);
            for (int y = 0; y < r.rows; ++y) {
                const int cell_y = ascent - r.top + y;
                // Shrinking stops at size 1 whether or not the ink fits, so rows outside the cell
                // are dropped rather than written past its pixels.
                if (cell_y < 0 || cell_y >= height) continue;
                for (int x = 0; x < r.width; ++x) {
                    if (r.pixels[static_cast<std::size_t>(y * r.width + x)] == 0) continue;
                    const int cell_x = r.left - x0 + x;
                    g.pixels[static_cast<std::size_t>(cell_y * g.width + cell_x)] = 1;
                }
            }
            if (c >= kFirst && c <= kLast) total_width += g.width;
            h.max_width = std::max(h.max_width, g.width);
            size.glyphs.push_back(std::move(g));
        }
        // The average covers the 95 ASCII characters only, rounded to nearest (a total of 620
        // gives 7), while the maximum width covers all 255.
        h.avg_width = (total_width + (kLast - kFirst + 1) / 2) / (kLast - kFirst + 1);
        sizes.push_back(std::move(size));
    }
    return sizes;
}

}  // namespace fonbuild
