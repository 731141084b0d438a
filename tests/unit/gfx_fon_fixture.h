// Small font files written byte by byte for the font tests: a raster FONT, a vector FONT
// and the NE container around them, each with the offsets a test needs to break them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fon_test {

// FONT header fields.
inline constexpr std::size_t kVersion = 0x00;
inline constexpr std::size_t kSize = 0x02;
inline constexpr std::size_t kType = 0x42;
inline constexpr std::size_t kAscent = 0x4A;
inline constexpr std::size_t kPixWidth = 0x56;
inline constexpr std::size_t kPixHeight = 0x58;
inline constexpr std::size_t kAvgWidth = 0x5B;
inline constexpr std::size_t kFirstChar = 0x5F;
inline constexpr std::size_t kLastChar = 0x60;
inline constexpr std::size_t kDefaultChar = 0x61;
inline constexpr std::size_t kFace = 0x69;
inline constexpr std::size_t kBitsOffset = 0x71;

struct Bytes {
    std::vector<std::uint8_t> b;

    std::size_t size() const { return b.size(); }
    void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8 & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void str(const std::string& s) {
        for (char c : s) u8(static_cast<unsigned char>(c));
        u8(0);
    }
    void pad_to(std::size_t n) { b.resize(std::max(n, b.size()), 0); }
    void set8(std::size_t at, unsigned v) { b.at(at) = static_cast<std::uint8_t>(v); }
    void set16(std::size_t at, unsigned v) {
        set8(at, v & 0xFF);
        set8(at + 1, v >> 8 & 0xFF);
    }
    void set32(std::size_t at, std::uint32_t v) {
        set16(at, v & 0xFFFF);
        set16(at + 2, v >> 16);
    }
};

// A glyph given as rows of '#' (set) and '.' (clear), all rows of the same width.
using Picture = std::vector<std::string>;

struct RasterSpec {
    int version = 0x300;
    std::string face = "Alpha";
    int first = 'A';
    int height = 3;
    int ascent = 2;
    int avg_width = 0;  // 0: the mean glyph width
    int default_char = 0;
    std::vector<Picture> glyphs;  // first, first + 1, ...
};

// The sample raster glyphs: 'A' 2 wide, 'B' 3 wide, 'C' 10 wide (two strips).
inline std::vector<Picture> sample_glyphs() {
    return {{"#.", ".#", "##"}, {"#.#", ".#.", "#.#"}, {"#........#", ".#......#.", "##########"}};
}

struct Layout {
    std::size_t table = 0;  // glyph table
    std::size_t bits = 0;   // first glyph's bits
    std::size_t face = 0;   // face name
};

inline std::vector<std::uint8_t> raster_fnt(const RasterSpec& s, Layout* layout = nullptr) {
    Bytes f;
    const std::size_t header = s.version == 0x300 ? 148 : 118;
    f.u16(static_cast<unsigned>(s.version));
    f.pad_to(header);
    f.set16(kAscent, static_cast<unsigned>(s.ascent));
    f.set16(kPixHeight, static_cast<unsigned>(s.height));
    f.set8(kFirstChar, static_cast<unsigned>(s.first));
    f.set8(kLastChar, static_cast<unsigned>(s.first + static_cast<int>(s.glyphs.size()) - 1));
    f.set8(kDefaultChar, static_cast<unsigned>(s.default_char));
    const std::size_t entry = s.version == 0x300 ? 6 : 4;
    const std::size_t table = f.size();
    const std::size_t bits = table + (s.glyphs.size() + 1) * entry;
    std::size_t offset = bits;
    std::vector<std::uint8_t> data;
    int total = 0;
    for (const Picture& p : s.glyphs) {
        const auto width = static_cast<unsigned>(p[0].size());
        total += static_cast<int>(width);
        f.u16(width);
        if (s.version == 0x300) {
            f.u32(static_cast<std::uint32_t>(offset));
        } else {
            f.u16(static_cast<unsigned>(offset));
        }
        for (unsigned strip = 0; strip * 8 < width; ++strip) {
            for (const std::string& row : p) {
                unsigned byte = 0;
                for (unsigned bit = 0; bit < 8 && strip * 8 + bit < width; ++bit) {
                    if (row[strip * 8 + bit] == '#') byte |= 0x80U >> bit;
                }
                data.push_back(static_cast<std::uint8_t>(byte));
                ++offset;
            }
        }
    }
    f.u16(0);
    if (s.version == 0x300) {
        f.u32(static_cast<std::uint32_t>(offset));
    } else {
        f.u16(static_cast<unsigned>(offset));
    }
    f.b.insert(f.b.end(), data.begin(), data.end());
    const std::size_t face = f.size();
    f.str(s.face);
    f.set32(kSize, static_cast<std::uint32_t>(f.size()));
    f.set32(kFace, static_cast<std::uint32_t>(face));
    f.set32(kBitsOffset, static_cast<std::uint32_t>(bits));
    const int avg = s.avg_width != 0 ? s.avg_width
                                     : total / std::max<int>(1, static_cast<int>(s.glyphs.size()));
    f.set16(kAvgWidth, static_cast<unsigned>(avg));
    if (layout != nullptr) *layout = {table, bits, face};
    return f.b;
}

// A vector glyph as its stroke bytes (0x80 = pen up) and its advance.
struct VectorGlyphBytes {
    int width;
    std::vector<std::uint8_t> strokes;
};

struct VectorSpec {
    std::string face = "Beta";
    int first = 'A';
    int height = 10;
    int ascent = 8;
    int avg_width = 5;
    std::vector<VectorGlyphBytes> glyphs;
};

// 'A': a move to (1, 9), a line to (3, 1), a line to (5, 9); pen up, move to (2, 6),
// line to (4, 6); advance 6. 'B': nothing drawn, advance 4.
inline std::vector<VectorGlyphBytes> sample_strokes() {
    return {{6, {0x80, 1, 9, 2, 0xF8, 2, 8, 0x80, 0xFD, 0xFD, 2, 0}}, {4, {}}};
}

inline std::vector<std::uint8_t> vector_fnt(const VectorSpec& s, Layout* layout = nullptr) {
    Bytes f;
    f.u16(0x200);
    f.pad_to(118);
    f.set16(kType, 1);
    f.set16(kAscent, static_cast<unsigned>(s.ascent));
    f.set16(kPixHeight, static_cast<unsigned>(s.height));
    f.set16(kAvgWidth, static_cast<unsigned>(s.avg_width));
    f.set8(kFirstChar, static_cast<unsigned>(s.first));
    f.set8(kLastChar, static_cast<unsigned>(s.first + static_cast<int>(s.glyphs.size()) - 1));
    const std::size_t table = f.size();
    unsigned offset = 0;
    for (const auto& g : s.glyphs) {
        f.u16(offset);
        f.u16(static_cast<unsigned>(g.width));
        offset += static_cast<unsigned>(g.strokes.size());
    }
    f.u16(offset);
    f.u16(0);
    const std::size_t bits = f.size();
    for (const auto& g : s.glyphs) f.b.insert(f.b.end(), g.strokes.begin(), g.strokes.end());
    const std::size_t face = f.size();
    f.str(s.face);
    f.set32(kSize, static_cast<std::uint32_t>(f.size()));
    f.set32(kFace, static_cast<std::uint32_t>(face));
    f.set32(kBitsOffset, static_cast<std::uint32_t>(bits));
    if (layout != nullptr) *layout = {table, bits, face};
    return f.b;
}

// Where the NE container's fields ended up.
struct NeLayout {
    std::size_t ne = 0x40;           // NE header
    std::size_t resource_table = 0;  // align shift, then the type records
    std::size_t first_font_record = 0;
};

// An NE container holding `fonts` as FONT resources (no font directory: readers skip it).
inline std::vector<std::uint8_t> ne_file(const std::vector<std::vector<std::uint8_t>>& fonts,
                                         NeLayout* layout = nullptr) {
    constexpr unsigned kShift = 4;
    Bytes f;
    f.u8('M');
    f.u8('Z');
    f.pad_to(0x3C);
    f.u32(0x40);
    const std::size_t ne = f.size();
    f.u8('N');
    f.u8('E');
    f.pad_to(ne + 0x40);
    const std::size_t table = f.size();
    f.u16(kShift);
    f.u16(0x8008);
    f.u16(static_cast<unsigned>(fonts.size()));
    f.u32(0);
    const std::size_t records = f.size();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        f.u16(0);
        f.u16(0);
        f.u16(0x30);
        f.u16(static_cast<unsigned>(0x8001 + i));
        f.u32(0);
    }
    f.u16(0);
    f.u8(0);
    const std::size_t names = f.size();
    f.u8(4);
    f.str("TEST");  // module name; the NUL doubles as the table's end
    f.set16(ne + 0x24, static_cast<unsigned>(table - ne));
    f.set16(ne + 0x26, static_cast<unsigned>(names - ne));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        f.pad_to((f.size() + 15) & ~std::size_t{15});
        const std::size_t at = f.size();
        f.b.insert(f.b.end(), fonts[i].begin(), fonts[i].end());
        f.pad_to((f.size() + 15) & ~std::size_t{15});
        f.set16(records + i * 12, static_cast<unsigned>(at >> kShift));
        f.set16(records + i * 12 + 2, static_cast<unsigned>((f.size() - at) >> kShift));
    }
    if (layout != nullptr) *layout = {ne, table, records};
    return f.b;
}

}  // namespace fon_test
