// The graphics library's font calls: registration by wildcard, option strings and best
// fit, font information, text width and drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gfx/gfx_detail.h"
#include "gfx_fixture.h"
#include "gfx_fon_fixture.h"
#include "pc/clock.h"

namespace {

namespace fs = std::filesystem;
using fon_test::Picture;
using fon_test::RasterSpec;
using fon_test::VectorSpec;

RasterSpec alpha(int height, int avg_width) {
    RasterSpec s;
    s.height = height;
    s.ascent = height - 1;
    s.avg_width = avg_width;
    s.default_char = 1;  // 'B'
    for (const Picture& p : fon_test::sample_glyphs()) {
        Picture tall = p;
        tall.resize(static_cast<std::size_t>(height), std::string(p[0].size(), '.'));
        s.glyphs.push_back(tall);
    }
    return s;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class FonGfx : public gfx_test::GfxTest {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("fon_gfx_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        start_in(pc::AdapterKind::vga, 18);
    }
    void TearDown() override {
        gfx_test::GfxTest::TearDown();
        fs::remove_all(dir_);
    }

    // a.fon: Alpha 10/6, 12/5, 12/8, 20/11 (raster); b.FON: Beta (vector, grid 10, avg 5).
    void write_sample_fonts() {
        write(dir_ / "a.fon",
              fon_test::ne_file(
                  {fon_test::raster_fnt(alpha(10, 6)), fon_test::raster_fnt(alpha(12, 5)),
                   fon_test::raster_fnt(alpha(12, 8)), fon_test::raster_fnt(alpha(20, 11))}));
        VectorSpec beta;
        beta.glyphs = fon_test::sample_strokes();
        write(dir_ / "b.FON", fon_test::ne_file({fon_test::vector_fnt(beta)}));
    }
    std::string pattern(const std::string& name = "*.FON") const { return (dir_ / name).string(); }
    std::int16_t register_samples() {
        write_sample_fonts();
        return gfx_register_fonts(pattern());
    }

    fs::path dir_;
};

TEST_F(FonGfx, RegistersEveryFontOfTheMatchingFilesAndSkipsBadOnes) {
    write_sample_fonts();
    write(dir_ / "c.fon", {'M', 'Z', 1, 2, 3});
    write(dir_ / "d.txt", fon_test::raster_fnt(alpha(10, 6)));  // not matched by *.FON
    EXPECT_EQ(gfx_register_fonts(pattern()), 5);
    EXPECT_EQ(last_trace("register"),
              "{\"ev\":\"register\",\"pattern\":\"" + pattern() + "\",\"count\":5}");
    const auto rejected = gfx_detail::font_rejections();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_NE(rejected[0].find("c.fon: "), std::string::npos) << rejected[0];

    EXPECT_EQ(gfx_set_font("t'beta'h20"), 0);
    gfx_unregister_fonts();
    EXPECT_NE(gfx_set_font("t'beta'h20"), 0);
    FontInfo info;
    EXPECT_NE(gfx_get_font_info(info), 0);
}

TEST_F(FonGfx, RegistrationFailures) {
    EXPECT_LE(gfx_register_fonts(pattern()), 0);  // no file at all
    write(dir_ / "bad.fon", {1, 2, 3, 4});
    EXPECT_LE(gfx_register_fonts(pattern()), 0);  // a file, but no font in it
    EXPECT_EQ(gfx_detail::font_rejections().size(), 1u);
    EXPECT_NE(gfx_set_font("t'alpha'h10b"), 0);
    EXPECT_EQ(
        last_trace("font").rfind("{\"ev\":\"font\",\"options\":\"t'alpha'h10b\",\"ok\":false", 0),
        0u)
        << last_trace("font");
}

struct Fit {
    const char* options;
    std::optional<std::string> face;  // nullopt: the selection fails
    int pixel_height = 0;
    int average_width = 0;
};

TEST_F(FonGfx, BestFitByHeightThenWidth) {
    ASSERT_EQ(register_samples(), 5);
    const Fit fits[] = {
        {"t'alpha'h12w8", "Alpha", 12, 8},
        {"t'alpha'h12w4", "Alpha", 12, 5},
        {"t'alpha'h12", "Alpha", 12, 5},    // equal distance: the first registered
        {"t'alpha'h15w8", "Alpha", 12, 8},  // 12 is nearer than 20
        {"t'alpha'h17", "Alpha", 20, 11},
        {"t'ALPHA'h1", "Alpha", 10, 6},     // the face name in any case
        {"w8h12t'alpha'", "Alpha", 12, 8},  // the parts in any order
        {"T'alpha'H20W11B", "Alpha", 20, 11},
        {"t'alpha'w11", "Alpha", 20, 11},    // width alone decides
        {"t'gamma'h30b", "Beta", 30, 15},    // no such face: best fit takes any, and the
                                             // vector face scales to the size exactly
        {"t'gamma'h12w8b", "Alpha", 12, 8},  // an exact raster size, registered first
        {"t'gamma'h10", std::nullopt},
        {"t'beta'h40w10b", "Beta", 40, 10},
        {"t'beta'h40", "Beta", 40, 20},  // no width: proportions kept
        {"t'beta'w10", "Beta", 10, 10},  // no height: its own
        {"h12", "Alpha", 12, 5},         // no face: nearest of all (the vector one
                                         // is not nearer than an exact raster size)
        {"", "Alpha", 10, 6},
        // Text that is not an option string.
        {"h", std::nullopt},
        {"hx12", std::nullopt},
        {"h0", std::nullopt},
        {"h40000", std::nullopt},
        {"t'alpha", std::nullopt},
        {"talpha'", std::nullopt},
        {"t'alpha'h12 w8", std::nullopt},
        {"t'alpha'h12q", std::nullopt},
        {"t'alpha'h12w8b!", std::nullopt},
    };
    for (const Fit& fit : fits) {
        SCOPED_TRACE(fit.options);
        // Each case starts from a known selection, which a failure must leave in place.
        ASSERT_EQ(gfx_set_font("t'alpha'h20"), 0);
        const std::int16_t result = gfx_set_font(fit.options);
        FontInfo info;
        ASSERT_EQ(gfx_get_font_info(info), 0);
        if (!fit.face) {
            EXPECT_NE(result, 0);
            EXPECT_EQ(info.pixel_height, 20);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(info.face_name, *fit.face);
        EXPECT_EQ(info.pixel_height, fit.pixel_height);
        EXPECT_EQ(info.average_width, fit.average_width);
    }
}

TEST_F(FonGfx, FontInfoOfAScaledVectorFace) {
    ASSERT_EQ(register_samples(), 5);
    ASSERT_EQ(gfx_set_font("t'beta'h40w10b"), 0);
    EXPECT_EQ(last_trace("font"), "{\"ev\":\"font\",\"options\":\"t'beta'h40w10b\",\"ok\":true}");
    FontInfo info;
    ASSERT_EQ(gfx_get_font_info(info), 0);
    EXPECT_NE(info.type, 0);
    EXPECT_EQ(info.ascent, 32);  // 8 of a 10-unit grid, at 40 pixels
    EXPECT_EQ(info.pixel_width, 0);
    EXPECT_EQ(info.pixel_height, 40);
    EXPECT_EQ(info.average_width, 10);
    EXPECT_STREQ(info.face_name, "Beta");
    EXPECT_EQ(fs::path(info.file_name).filename(), "b.FON");

    ASSERT_EQ(gfx_set_font("t'alpha'h12w8"), 0);
    ASSERT_EQ(gfx_get_font_info(info), 0);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(info.ascent, 11);
    EXPECT_STREQ(info.face_name, "Alpha");
}

TEST_F(FonGfx, TextWidthIsTheSumOfTheAdvances) {
    ASSERT_EQ(register_samples(), 5);
    EXPECT_LT(gfx_font_text_width("A"), 0) << "no font selected yet";
    ASSERT_EQ(gfx_set_font("t'alpha'h10"), 0);
    EXPECT_EQ(gfx_font_text_width(""), 0);
    EXPECT_EQ(gfx_font_text_width("ABC"), 2 + 3 + 10);
    EXPECT_EQ(gfx_font_text_width("CAAC"), 10 + 2 + 2 + 10);
    EXPECT_EQ(gfx_font_text_width("AZ"), 2 + 3);  // Z is not in the font: the default 'B'
    ASSERT_EQ(gfx_set_font("t'beta'h30w10"), 0);  // x scale 2: advances 12 and 8
    EXPECT_EQ(gfx_font_text_width("ABBA"), 12 + 8 + 8 + 12);
}

TEST_F(FonGfx, RasterTextDrawsSetBitsOnlyAndMovesThePosition) {
    ASSERT_EQ(register_samples(), 5);
    ASSERT_EQ(gfx_set_font("t'alpha'h10"), 0);
    gfx_set_colour(5);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 99, 49);
    gfx_set_colour(2);
    gfx_move_to(20, 30);
    const std::int64_t before = machine().now_ns();
    gfx_out_font_text("AB");
    const std::int64_t spent = machine().now_ns() - before;
    EXPECT_EQ(gfx_detail::position().x, 25);
    EXPECT_EQ(gfx_detail::position().y, 30);
    EXPECT_EQ(last_trace("fonttext"),
              "{\"ev\":\"fonttext\",\"s\":\"AB\",\"x\":20,\"y\":30,\"colour\":2}");

    const auto glyphs = fon_test::sample_glyphs();
    const Picture row_of_two[] = {glyphs[0], glyphs[1]};
    int x0 = 20;
    for (const Picture& p : row_of_two) {
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < static_cast<int>(p[0].size()); ++x) {
                const bool set =
                    y < 3 && p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
                EXPECT_EQ(pixel(x0 + x, 30 + y), set ? 2 : 5) << "at " << x0 + x << "," << 30 + y;
            }
        }
        x0 += static_cast<int>(p[0].size());
    }
    EXPECT_EQ(pixel(19, 30), 5);
    EXPECT_EQ(pixel(25, 30), 5);

    // Time: the call plus its 4 + 5 set pixels.
    EXPECT_EQ(spent, pc::kVideoCall_ns + 9 * pc::kVideoPixel_ns);
}

TEST_F(FonGfx, VectorTextIsScaledLinesOfOnePixel) {
    ASSERT_EQ(register_samples(), 5);
    ASSERT_EQ(gfx_set_font("t'beta'h20w10"), 0);  // scale 2 both ways
    gfx_set_colour(3);
    gfx_move_to(100, 50);
    gfx_out_font_text("A");
    EXPECT_EQ(gfx_detail::position().x, 112);
    // 'A': (1,9)-(3,1)-(5,9) and (2,6)-(4,6), doubled, from (100, 50).
    for (auto [x, y] :
         {std::pair{102, 68}, {106, 52}, {110, 68}, {104, 62}, {108, 62}, {106, 62}}) {
        EXPECT_EQ(pixel(x, y), 3) << x << "," << y;
    }
    EXPECT_EQ(pixel(106, 66), 0);
    EXPECT_EQ(pixel(100, 50), 0);  // the pen's start is a move, not a line
    // A line of one pixel: nothing beside the crossbar.
    EXPECT_EQ(pixel(106, 61), 0);
    EXPECT_EQ(pixel(106, 63), 0);
}

TEST_F(FonGfx, TextOffTheScreenIsClippedAndCostsOnlyWhatShows) {
    ASSERT_EQ(register_samples(), 5);
    ASSERT_EQ(gfx_set_font("t'alpha'h10"), 0);
    gfx_move_to(-1000, -1000);
    const std::int64_t before = machine().now_ns();
    gfx_out_font_text("CCCC");
    EXPECT_EQ(machine().now_ns() - before, pc::kVideoCall_ns);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(gfx_detail::position().x, -960);

    // 'A' at scale 20 from (-50, -100): its apex far above the screen, its feet and
    // crossbar partly on it. Only the pixels on the screen are charged (the crossbar's
    // ends fall on the slanted strokes, so a few pixels are drawn twice).
    ASSERT_EQ(gfx_set_font("t'beta'h200"), 0);
    gfx_move_to(-50, -100);
    const std::int64_t start = machine().now_ns();
    gfx_out_font_text("A");
    const std::int64_t pixels =
        (machine().now_ns() - start - pc::kVideoCall_ns) / pc::kVideoPixel_ns;
    const int lit = lit_pixels();
    EXPECT_GT(lit, 100);
    EXPECT_GE(pixels, lit);
    EXPECT_LE(pixels, lit + 8);
}

}  // namespace
