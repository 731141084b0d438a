// The .FON reader: what it reads from well-formed files, and the faults it rejects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "gfx/fon.h"
#include "gfx_fon_fixture.h"

namespace {

using fon_test::Bytes;
using fon_test::Layout;
using fon_test::NeLayout;
using fon_test::Picture;
using fon_test::RasterSpec;
using fon_test::VectorSpec;

// Builds small font files in memory with the fon_test writers, passes them to fon::read_fon and
// checks the fonts or the error that come back. Well-formed files are compared glyph by glyph,
// with picture_of turning a raster glyph back into the '#' and '.' rows it was written from.
// Malformed files start as good ones: a table of cases changes or cuts each at one point and names
// a part of the message expected, and one test runs the whole table. A rejected file must give an
// error and no fonts.
Picture picture_of(const fon::Font& f, const fon::Glyph& g) {
    Picture p;
    for (int y = 0; y < f.pix_height; ++y) {
        std::string row;
        for (int x = 0; x < g.width; ++x) row += f.pixel(g, x, y) ? '#' : '.';
        p.push_back(row);
    }
    return p;
}

// The version decides the layout raster_fnt writes: 0x300 has a 148-byte header and 6-byte glyph
// entries, 0x200 has 118 and 4.
RasterSpec sample_raster(int version) {
    RasterSpec s;
    s.version = version;
    s.glyphs = fon_test::sample_glyphs();
    return s;
}

VectorSpec sample_vector() {
    VectorSpec s;
    s.glyphs = fon_test::sample_strokes();
    return s;
}

TEST(FonReader, RasterGlyphsOfBothVersionsInAContainer) {
    for (int version : {0x200, 0x300}) {
        SCOPED_TRACE(version);
        const auto file = fon_test::ne_file({fon_test::raster_fnt(sample_raster(version))});
        const fon::ReadResult r = fon::read_fon(file);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.fonts.size(), 1u);
        const fon::Font& f = r.fonts[0];
        EXPECT_EQ(f.version, version);
        EXPECT_FALSE(f.vector);
        EXPECT_EQ(f.face_name, "Alpha");
        EXPECT_EQ(f.pix_height, 3);
        EXPECT_EQ(f.ascent, 2);
        ASSERT_EQ(f.glyphs.size(), 3u);
        const auto expected = fon_test::sample_glyphs();
        // 'C' is 10 pixels wide, so its bits are two strips of three bytes, the left 8 columns
        // before the other 2. Comparing pictures therefore checks strip order as well as bit
        // order.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(picture_of(f, f.glyphs[i]), expected[i]) << "glyph " << i;
        }
        EXPECT_EQ(f.glyphs[2].ink, 14u);  // 'C': 2 + 2 + 10 set pixels
    }
}

TEST(FonReader, BareFntAndSeveralSizes) {
    const auto small = fon_test::raster_fnt(sample_raster(0x200));
    // No NE container here: the data begins directly with the FONT header.
    const fon::ReadResult bare = fon::read_fon(small);
    ASSERT_TRUE(bare.ok()) << bare.error;
    EXPECT_EQ(bare.fonts.size(), 1u);

    RasterSpec tall = sample_raster(0x300);
    tall.height = 4;
    // The fixture takes the header's height from the spec but the bits from the rows, so each
    // glyph needs a fourth row to match height 4.
    for (auto& p : tall.glyphs) p.push_back(std::string(p[0].size(), '#'));
    const fon::ReadResult both =
        fon::read_fon(fon_test::ne_file({small, fon_test::raster_fnt(tall)}));
    ASSERT_TRUE(both.ok()) << both.error;
    ASSERT_EQ(both.fonts.size(), 2u);
    // Fonts come back in the order of their resources.
    EXPECT_EQ(both.fonts[0].pix_height, 3);
    EXPECT_EQ(both.fonts[1].pix_height, 4);
    EXPECT_EQ(picture_of(both.fonts[1], both.fonts[1].glyphs[0]),
              (Picture{"#.", ".#", "##", "##"}));
}

TEST(FonReader, VectorStrokesPenUpAndMoves) {
    const fon::ReadResult r =
        fon::read_fon(fon_test::ne_file({fon_test::vector_fnt(sample_vector())}));
    ASSERT_TRUE(r.ok()) << r.error;
    const fon::Font& f = r.fonts[0];
    EXPECT_TRUE(f.vector);
    EXPECT_EQ(f.face_name, "Beta");
    ASSERT_EQ(f.glyphs.size(), 2u);
    EXPECT_EQ(f.glyphs[0].width, 6);
    EXPECT_EQ(f.glyphs[1].width, 4);
    const auto a = f.strokes(f.glyphs[0]);
    // Stroke bytes are signed steps from the last point: from (1, 9), the pair 2, 0xF8 is +2, -8
    // and gives (3, 1). After the pen-up byte, 0xFD, 0xFD is -3, -3, so (5, 9) moves to (2, 6)
    // without drawing.
    const std::vector<std::tuple<int, int, bool>> expected = {
        {1, 9, false}, {3, 1, true}, {5, 9, true}, {2, 6, false}, {4, 6, true}};
    ASSERT_EQ(a.size(), expected.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::make_tuple(a[i].x, a[i].y, a[i].draw), expected[i]) << "point " << i;
    }
    // 'B' starts and ends at stroke offset 12, which means no strokes rather than an error.
    EXPECT_TRUE(f.strokes(f.glyphs[1]).empty());
}

TEST(FonReader, CodesOutsideTheFontUseTheDefaultCharacter) {
    RasterSpec s = sample_raster(0x200);
    // The field counts from the first character, so 1 means 'A' + 1.
    s.default_char = 1;  // 'B'
    const fon::ReadResult r = fon::read_fon(fon_test::raster_fnt(s));
    ASSERT_TRUE(r.ok()) << r.error;
    const fon::Font& f = r.fonts[0];
    EXPECT_EQ(f.glyph('A'), &f.glyphs[0]);
    EXPECT_EQ(f.glyph('C'), &f.glyphs[2]);
    // Addresses are compared to show that the very same glyph is returned, for a code above the
    // range here and one below it next.
    EXPECT_EQ(f.glyph('Z'), &f.glyphs[1]);
    EXPECT_EQ(f.glyph(0), &f.glyphs[1]);

    s.default_char = 7;  // beyond the font: such codes have no glyph at all
    const fon::ReadResult beyond = fon::read_fon(fon_test::raster_fnt(s));
    ASSERT_TRUE(beyond.ok()) << beyond.error;
    EXPECT_EQ(beyond.fonts[0].glyph('Z'), nullptr);
}

TEST(FonReader, GlyphsSharingOneBitmapCostNoMoreThanTheFile) {
    // Every code of a crafted font points at the same half-megabyte bitmap: reading it
    // must not copy the bitmap once per glyph.
    Bytes f;
    f.u16(0x300);
    f.pad_to(148);
    constexpr unsigned kWidth = 65535;
    constexpr unsigned kHeight = 64;
    f.set16(fon_test::kPixHeight, kHeight);
    f.set8(fon_test::kFirstChar, 1);
    f.set8(fon_test::kLastChar, 255);
    // 255 glyph entries and a closing one, 6 bytes each: the bits start at 148 + 1536 = 1684.
    const std::size_t bits = 148 + 256 * 6;
    for (int i = 0; i < 256; ++i) {
        f.u16(kWidth);
        f.u32(static_cast<std::uint32_t>(bits));
    }
    // A row takes (65535 + 7) / 8 = 8192 bytes, so 64 rows make 524288. One copy per glyph would
    // need 255 times that, over 127 MB.
    f.pad_to(bits + (kWidth + 7) / 8 * kHeight);
    f.set8(bits, 0xC0);  // two pixels set in the shared bitmap
    const std::size_t face = f.size();
    f.str("Crafted");
    f.set32(fon_test::kFace, static_cast<std::uint32_t>(face));
    // Set after the face name is appended, so that the size covers the whole font.
    f.set32(fon_test::kSize, static_cast<std::uint32_t>(f.size()));

    const fon::ReadResult r = fon::read_fon(f.b);
    ASSERT_TRUE(r.ok()) << r.error;
    const fon::Font& font = r.fonts[0];
    // Bounds the stored bits by the file's size, which copying the bitmap per glyph would exceed
    // many times over.
    EXPECT_LE(font.bits.size(), f.size());
    ASSERT_EQ(font.glyphs.size(), 255u);
    for (const fon::Glyph& g : font.glyphs) EXPECT_EQ(g.ink, 2u);
}

// --- malformed files ---------------------------------------------------------------------

struct Malformed {
    const char* name;
    // Builds the bytes when the test asks for them, so a case costs nothing until it runs.
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;  // a part of the expected message
};

// Edits the font before it is wrapped, so the offsets in Layout count from the start of the font,
// not of the file.
std::vector<std::uint8_t> raster_in_ne(const std::function<void(Bytes&, const Layout&)>& edit) {
    Layout l;
    Bytes font{fon_test::raster_fnt(sample_raster(0x300), &l)};
    edit(font, l);
    return fon_test::ne_file({font.b});
}

std::vector<std::uint8_t> vector_in_ne(const std::function<void(Bytes&, const Layout&)>& edit) {
    Layout l;
    Bytes font{fon_test::vector_fnt(sample_vector(), &l)};
    edit(font, l);
    return fon_test::ne_file({font.b});
}

// Edits the finished file instead, so the offsets in NeLayout count from the start of the file.
std::vector<std::uint8_t> container(const std::function<void(Bytes&, const NeLayout&)>& edit) {
    NeLayout l;
    Bytes file{fon_test::ne_file({fon_test::raster_fnt(sample_raster(0x200))}, &l)};
    edit(file, l);
    return file.b;
}

const std::vector<Malformed>& malformed_files() {
    static const std::vector<Malformed> cases = {
        {"empty file", [] { return std::vector<std::uint8_t>{}; }, "too short"},
        {"container cut short",
         [] {
             auto f = fon_test::ne_file({fon_test::raster_fnt(sample_raster(0x300))});
             // 352 bytes become 176. The resource table ends before the font at 160 and stays
             // intact, but its record still promises 192 bytes of font.
             f.resize(f.size() / 2);
             return f;
         },
         "runs past the end of the file"},
        {"bare font cut inside its header",
         [] {
             auto f = fon_test::raster_fnt(sample_raster(0x300));
             // The version word survives, but a 0x300 header needs 148 bytes.
             f.resize(100);
             return f;
         },
         "truncated header"},
        {"NE header offset past the end",
         [] { return container([](Bytes& f, const NeLayout&) { f.set32(0x3C, 0x7FFFFFF0); }); },
         "past the end"},
        {"32-bit container",
         [] {
             return container([](Bytes& f, const NeLayout& l) {
                 f.set8(l.ne, 'P');
                 f.set8(l.ne + 1, 'E');
             });
         },
         "PE"},
        {"neither NE nor PE",
         [] { return container([](Bytes& f, const NeLayout& l) { f.set8(l.ne, 'X'); }); },
         "no NE header"},
        {"align shift above 16",
         [] {
             // 17 is the first shift over the limit; the fixture normally writes 4.
             return container([](Bytes& f, const NeLayout& l) { f.set16(l.resource_table, 17); });
         },
         "alignment shift 17"},
        {"resource offset past the end",
         [] {
             return container(
                 [](Bytes& f, const NeLayout& l) { f.set16(l.first_font_record, 0xFFF0); });
         },
         "runs past the end of the file"},
        {"resource table ending before it starts",
         [] {
             return container([](Bytes& f, const NeLayout& l) {
                 // The name table offset bounds the resource table, so making the two offsets
                 // equal leaves the table no room.
                 f.set16(l.ne + 0x26, static_cast<unsigned>(l.resource_table - l.ne));
             });
         },
         "resource table"},
        {"no FONT resources",
         [] {
             return container(
                 [](Bytes& f, const NeLayout& l) { f.set16(l.resource_table + 2, 0x8007); });
         },
         "no FONT resources"},
        {"unknown FONT version",
         [] {
             return raster_in_ne(
                 [](Bytes& f, const Layout&) { f.set16(fon_test::kVersion, 0x100); });
         },
         "version 100h"},
        {"size field beyond the resource",
         [] {
             return raster_in_ne(
                 [](Bytes& f, const Layout&) { f.set32(fon_test::kSize, 0x10000); });
         },
         "size field"},
        {"glyph bits held elsewhere",
         [] { return raster_in_ne([](Bytes& f, const Layout&) { f.set16(fon_test::kType, 4); }); },
         "not in the file"},
        {"first character after the last",
         [] {
             return raster_in_ne([](Bytes& f, const Layout&) {
                 f.set8(fon_test::kFirstChar, 'Z');
                 f.set8(fon_test::kLastChar, 'A');
             });
         },
         "comes after the last"},
        {"glyph table past the end",
         [] {
             return raster_in_ne(
                 [](Bytes& f, const Layout&) { f.set8(fon_test::kLastChar, 0xFF); });
         },
         "glyph table"},
        {"glyph past the end",
         [] {
             return raster_in_ne(
                 [](Bytes& f, const Layout& l) { f.set32(l.table + 6 + 2, 0x0FFFFFFF); });
         },
         "character 66 'B'"},
        {"missing face name",
         [] { return raster_in_ne([](Bytes& f, const Layout&) { f.set32(fon_test::kFace, 0); }); },
         "face name is missing"},
        {"face name past the end",
         [] {
             return raster_in_ne(
                 [](Bytes& f, const Layout&) { f.set32(fon_test::kFace, 0x00FFFFFF); });
         },
         "face name"},
        {"face name not terminated",
         [] {
             // The container pads the font with zeros from 190 to 192 bytes. The expected error
             // thus needs the search for the NUL to stop at the size field, not at the end of the
             // resource.
             return raster_in_ne([](Bytes& f, const Layout&) {
                 f.b.back() = 'x';  // the face name's NUL is the font's last byte
             });
         },
         "not terminated"},
        {"pixel height 0",
         [] {
             return raster_in_ne([](Bytes& f, const Layout&) { f.set16(fon_test::kPixHeight, 0); });
         },
         "pixel height is 0"},
        {"vector offsets decreasing",
         [] {
             // Entries are 4 bytes, an offset and a width, so table + 8 is the closing entry,
             // where the last glyph's strokes end.
             return vector_in_ne([](Bytes& f, const Layout& l) {
                 f.set16(l.table + 8, 4);  // the end comes before 'B' starts (12)
             });
         },
         "decrease at character 66 'B'"},
        {"vector strokes past the end",
         [] {
             // The end offset becomes 28672, while the strokes really take 12 bytes.
             return vector_in_ne([](Bytes& f, const Layout& l) { f.set16(l.table + 8, 0x7000); });
         },
         "strokes run past the end"},
        {"vector stroke cut inside a pair",
         [] {
             // The offset of 'B' is also the end of 'A'. Moving it from 12 to 11 leaves the final
             // pair 2, 0 with its first byte alone.
             return vector_in_ne([](Bytes& f, const Layout& l) {
                 f.set16(l.table + 4, 11);  // 'A' loses its last byte
             });
         },
         "inside a coordinate pair"},
        {"vector average width 0",
         [] {
             return vector_in_ne([](Bytes& f, const Layout&) { f.set16(fon_test::kAvgWidth, 0); });
         },
         "average width 0"},
    };
    return cases;
}

TEST(FonReader, RejectsMalformedFilesWhole) {
    for (const Malformed& m : malformed_files()) {
        SCOPED_TRACE(m.name);
        const fon::ReadResult r = fon::read_fon(m.make());
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.fonts.empty());
        // Matching a part of the message lets its wording change around the key phrase.
        EXPECT_NE(r.error.find(m.error), std::string::npos) << "error: " << r.error;
    }
}

TEST(FonReader, OneBadFontSpoilsTheWholeFile) {
    Layout l;
    Bytes bad{fon_test::raster_fnt(sample_raster(0x300), &l)};
    bad.set32(fon_test::kFace, 0);
    // The good font comes first, so the test shows that fonts already read are dropped when a
    // later one fails. The message counts from 1, hence "font 2".
    const auto good = fon_test::raster_fnt(sample_raster(0x200));
    const fon::ReadResult r = fon::read_fon(fon_test::ne_file({good, bad.b}));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.fonts.empty());
    EXPECT_NE(r.error.find("font 2"), std::string::npos) << r.error;
}

TEST(FonReader, EveryTruncationOfAGoodFileIsRejectedCleanly) {
    const auto file = fon_test::ne_file(
        {fon_test::raster_fnt(sample_raster(0x300)), fon_test::vector_fnt(sample_vector())});
    // Without this, a reader that rejects everything would pass the loop below.
    ASSERT_TRUE(fon::read_fon(file).ok());
    // Every cut short of the last resource's padding falls inside something the file
    // promises to hold.
    for (std::size_t n = 0; n + 16 < file.size(); ++n) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        const fon::ReadResult r = fon::read_fon(cut);
        EXPECT_FALSE(r.ok()) << "cut at " << n;
        EXPECT_FALSE(r.error.empty());
    }
}

}  // namespace
