// Our raster Helv file as FreeType reads it: every size and every glyph bitmap must be
// what our own reader sees, so other readers of the format load the same font.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/fon.h"

namespace {

// Reads one built font file twice, through fon::read_fon and through FreeType, and fails where the
// two disagree on font count, height, ascent, glyph width or pixels. The fixture owns one library
// and at most one open face. open() releases the previous face, so a pointer it returned is dead
// after the next call; the test therefore fetches the face again for each size.
const std::filesystem::path kHelv = std::filesystem::path(JOX_BUILD_DIR) / "HELVB.FON";

class FreeTypeFon : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&lib_), 0); }
    void TearDown() override {
        // The face goes first: FT_Done_FreeType destroys the faces of its library, which would
        // leave face_ dangling.
        if (face_ != nullptr) FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    // Opens face `index` of the file (closing the previous one).
    FT_Face open(long index) {
        if (face_ != nullptr) FT_Done_Face(face_);
        // Cleared so that a failed open leaves null rather than a freed pointer for TearDown to
        // release again.
        face_ = nullptr;
        EXPECT_EQ(FT_New_Face(lib_, kHelv.string().c_str(), index, &face_), 0);
        // FreeType selects a Unicode charmap by itself; with none selected, FT_Load_Char would
        // take the code as a glyph index.
        if (face_ != nullptr && face_->charmap == nullptr && face_->num_charmaps > 0) {
            FT_Set_Charmap(face_, face_->charmaps[0]);
        }
        return face_;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST_F(FreeTypeFon, SeesTheSameSizesAndGlyphs) {
    std::ifstream in(kHelv, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const fon::ReadResult ours = fon::read_fon(bytes);
    ASSERT_TRUE(ours.ok()) << ours.error;

    FT_Face first = open(0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->num_faces, static_cast<long>(ours.fonts.size()));

    for (std::size_t i = 0; i < ours.fonts.size(); ++i) {
        const fon::Font& f = ours.fonts[i];
        SCOPED_TRACE("size " + std::to_string(f.pix_height));
        FT_Face face = open(static_cast<long>(i));
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->family_name, "Helv");
        ASSERT_EQ(face->num_fixed_sizes, 1);
        EXPECT_EQ(face->available_sizes[0].height, f.pix_height);
        ASSERT_EQ(FT_Select_Size(face, 0), 0);
        // Metrics are 26.6 fixed point, so 704 >> 6 gives 11 whole pixels.
        EXPECT_EQ(face->size->metrics.ascender >> 6, f.ascent);

        for (int c = f.first_char; c <= f.last_char; ++c) {
            SCOPED_TRACE("character " + std::to_string(c));
            const fon::Glyph& g = *f.glyph(static_cast<unsigned char>(c));
            ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER), 0);
            const FT_GlyphSlot slot = face->glyph;
            EXPECT_EQ(slot->advance.x >> 6, g.width);
            const FT_Bitmap& bm = slot->bitmap;
            ASSERT_EQ(bm.pixel_mode, FT_PIXEL_MODE_MONO);
            // Fatal checks, because the pixel loops index the buffer by our own width and height.
            ASSERT_EQ(static_cast<int>(bm.width), g.width);
            ASSERT_EQ(static_cast<int>(bm.rows), f.pix_height);
            int differences = 0;
            for (int y = 0; y < f.pix_height; ++y) {
                const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                for (int x = 0; x < g.width; ++x) {
                    // The most significant bit is leftmost: x = 10 tests byte 1 with mask 0x20.
                    const bool theirs = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
                    differences += theirs != f.pixel(g, x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

}  // namespace
