// Lines with their 16-bit pattern, rectangles, and clipping at and beyond the edges.
#include <string>

#include "gfx/gfx_detail.h"
#include "gfx_fixture.h"

namespace {

using gfx_test::GfxTest;
using pc::AdapterKind;

// The pixels of row y (or column x) from `from` to `to` as a string of 1 and 0.
class GfxLines : public GfxTest {
  protected:
    // Both ends are included, and any colour but 0 counts as 1, so the string shows which pixels
    // are lit but not in what colour.
    std::string row_bits(int y, int from, int to) {
        std::string s;
        for (int x = from; x <= to; ++x) s += pixel(x, y) ? '1' : '0';
        return s;
    }
    std::string column_bits(int x, int from, int to) {
        std::string s;
        for (int y = from; y <= to; ++y) s += pixel(x, y) ? '1' : '0';
        return s;
    }
};

struct PatternCase {
    const char* name;
    std::uint16_t pattern;
    int x1, x2;
    const char* bits;  // pixels 10 to 29 of row 5
};

TEST_F(GfxLines, PatternStartsWithBit15AtTheLeftEndWhicheverWayTheLineGoes) {
    // The pattern repeats every 16 pixels: with 0x8000 the line from 10 lights pixel 10 and then
    // 26, which are characters 0 and 16 of the string. Bit 0 belongs to the sixteenth pixel, 25.
    // In the uneven rows the line is only 6 pixels long, so bits 15 and 14 light 12 and 13 and bit
    // 0 is never reached.
    const PatternCase table[] = {
        {"solid", 0xFFFF, 10, 29, "11111111111111111111"},
        {"first pixel only", 0x8000, 10, 29, "10000000000000001000"},
        {"first pixel only, drawn leftwards", 0x8000, 29, 10, "10000000000000001000"},
        {"last bit only", 0x0001, 10, 29, "00000000000000010000"},
        {"halves", 0xFF00, 10, 29, "11111111000000001111"},
        {"halves, leftwards", 0xFF00, 29, 10, "11111111000000001111"},
        {"uneven", 0xC001, 12, 17, "00110000000000000000"},
        {"uneven, leftwards", 0xC001, 17, 12, "00110000000000000000"},
        {"empty", 0x0000, 10, 29, "00000000000000000000"},
    };
    for (const PatternCase& c : table) {
        SCOPED_TRACE(c.name);
        // A new start for each row gives an empty screen; pixels left by the row before would
        // otherwise show up in the string.
        start_in(AdapterKind::vga, 18);
        gfx_set_line_pattern(c.pattern);
        gfx_move_to(static_cast<std::int16_t>(c.x1), 5);
        gfx_line_to(static_cast<std::int16_t>(c.x2), 5);
        EXPECT_EQ(row_bits(5, 10, 29), c.bits);
        // The position moves to the end the caller named, even when the pattern was counted from
        // the other end.
        EXPECT_EQ(gfx_detail::position().x, c.x2);
        EXPECT_EQ(gfx_detail::position().y, 5);
    }
}

TEST_F(GfxLines, VerticalLinePatternStartsAtTheTop) {
    for (bool upwards : {false, true}) {
        SCOPED_TRACE(upwards);
        start_in(AdapterKind::vga, 18);
        gfx_set_line_pattern(0xE000);
        gfx_move_to(7, upwards ? 39 : 20);
        gfx_line_to(7, upwards ? 20 : 39);
        // Bits 15 to 13 light rows 20 to 22, and the repeat 16 rows further down lights 36 to 38,
        // whichever end the line starts from.
        EXPECT_EQ(column_bits(7, 20, 39), "11100000000000001110");
    }
}

TEST_F(GfxLines, EachLineStartsThePatternAfresh) {
    start_in(AdapterKind::vga, 18);
    gfx_set_line_pattern(0x8000);
    gfx_move_to(0, 0);
    gfx_line_to(4, 0);
    gfx_line_to(9, 0);  // starts at 4: its left end gets bit 15 again
    // Had the pattern run on from the first line, its next lit pixel would be 16, and pixel 4
    // would stay dark.
    EXPECT_EQ(row_bits(0, 0, 9), "1000100000");
}

TEST_F(GfxLines, DiagonalsAreBresenhamAndEndAtTheirEnds) {
    start_in(AdapterKind::vga, 18);
    gfx_move_to(0, 0);
    gfx_line_to(9, 3);
    // The line is wider than it is high, so it has one pixel for each of its 10 columns, both ends
    // included.
    EXPECT_EQ(lit_pixels(), 10);
    EXPECT_NE(pixel(0, 0), 0);
    EXPECT_NE(pixel(9, 3), 0);
    // The total alone could hide a gap in one column made up by a double pixel in another, so each
    // column is counted separately.
    for (int x = 0; x <= 9; ++x) {
        int in_column = 0;
        for (int y = 0; y <= 3; ++y) in_column += pixel(x, y) != 0;
        EXPECT_EQ(in_column, 1) << x;
    }
    // Steep, drawn upwards from the right: every row once.
    start_in(AdapterKind::vga, 18);
    gfx_move_to(20, 0);
    gfx_line_to(17, 11);
    // Here the rows change faster than the columns, so rows 0 to 11 give 12 pixels.
    EXPECT_EQ(lit_pixels(), 12);
    EXPECT_NE(pixel(17, 11), 0);
    EXPECT_NE(pixel(20, 0), 0);
}

TEST_F(GfxLines, LineIsDrawnInTheDrawingColourAndTraced) {
    start_in(AdapterKind::vga, 13);
    gfx_set_colour(5);
    gfx_set_line_pattern(0xAAAA);
    gfx_move_to(3, 4);
    gfx_line_to(1, 4);
    EXPECT_EQ(pixel(1, 4), 5);
    EXPECT_EQ(pixel(2, 4), 0);
    EXPECT_EQ(pixel(3, 4), 5);
    // The trace keeps the ends in the order they were drawn, 3 then 1, although the pattern is
    // laid from the left. 43690 is 0xAAAA in decimal.
    EXPECT_EQ(
        last_trace("line"),
        "{\"ev\":\"line\",\"x1\":3,\"y1\":4,\"x2\":1,\"y2\":4,\"pattern\":43690,\"colour\":5}");
}

// The colour is signed and wider than a pixel, so a row can ask for -1 or for a value above the
// mode's range; drawn is what must be read back from the screen.
struct ColourCase {
    AdapterKind kind;
    int mode;
    std::int16_t colour;
    std::uint8_t drawn;
};

// Colours beyond the mode's range are drawn in its highest: colour 2 still shows on a
// 2-colour screen.
TEST_F(GfxLines, ColoursBeyondTheModeAreDrawnInItsHighest) {
    // Several rows tell limiting apart from cutting off high bits: 21 in 16 colours must give 15
    // where a mask would leave 5, and 2 in 2 colours must give 1 where a mask would leave 0.
    const ColourCase table[] = {
        {AdapterKind::cga, 6, 2, 1},      {AdapterKind::cga, 6, 0, 0},
        {AdapterKind::hercules, 8, 9, 1}, {AdapterKind::cga, 4, 2, 2},
        {AdapterKind::cga, 4, 7, 3},      {AdapterKind::vga, 18, 21, 15},
        {AdapterKind::vga, 18, -1, 15},   {AdapterKind::vga, 19, 200, 200},
        {AdapterKind::ega64, 16, 5, 3},
    };
    for (const ColourCase& c : table) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " colour " << c.colour);
        start_in(c.kind, c.mode);
        gfx_set_colour(c.colour);
        // The library remembers the colour as it was asked for; the limit applies only when pixels
        // are drawn.
        EXPECT_EQ(gfx_get_colour(), c.colour);
        gfx_move_to(0, 0);
        // A line that ends where it starts still lights one pixel.
        gfx_line_to(0, 0);
        EXPECT_EQ(pixel(0, 0), c.drawn);
    }
}

TEST_F(GfxLines, LinesAreClippedAtAndBeyondTheEdges) {
    start_in(AdapterKind::vga, 18);
    // Across the left edge: the pattern keeps its phase from the unseen left end.
    gfx_set_line_pattern(0xAAAA);
    gfx_move_to(-1, 0);
    gfx_line_to(6, 0);
    // Pixel -1 takes bit 15, so the first visible pixel gets bit 14, which is 0, and pixel 1 gets
    // bit 13. Pixel 7 lies past the end of the line.
    EXPECT_EQ(row_bits(0, 0, 7), "01010100");
    // Along the bottom and right edges.
    gfx_set_line_pattern(0xFFFF);
    gfx_move_to(630, 479);
    gfx_line_to(700, 479);
    EXPECT_EQ(row_bits(479, 628, 639), "001111111111");
    gfx_move_to(639, 470);
    gfx_line_to(639, 32767);
    EXPECT_EQ(column_bits(639, 468, 479), "001111111111");
    // The lines above are still on the screen, so the lines outside are checked against this count
    // and not against zero.
    const int before = lit_pixels();
    // Entirely outside, with the extreme 16-bit values.
    const std::int16_t lo = -32768, hi = 32767;
    // The two ends of each line lie beyond the same edge, some by a single pixel (-1 and 640) and
    // some at the limits of the type, so no part of any of them may show.
    const std::int16_t ends[][4] = {{lo, lo, hi, lo},    {lo, hi, hi, hi},  {lo, lo, lo, hi},
                                    {hi, lo, hi, hi},    {-1, -1, -1, 480}, {640, 0, 640, 479},
                                    {-5, 485, 700, 485}, {lo, 500, -20, hi}};
    for (const auto& e : ends) {
        gfx_move_to(e[0], e[1]);
        gfx_line_to(e[2], e[3]);
    }
    EXPECT_EQ(lit_pixels(), before);
    // Corner to corner through the whole screen.
    gfx_move_to(lo, lo);
    // Each axis spans 65535, more than a signed 16-bit number holds. The slope is exactly 1, so
    // the line passes through the points where x equals y, among them (0, 0) and (479, 479).
    gfx_line_to(hi, hi);
    EXPECT_NE(pixel(0, 0), 0);
    EXPECT_NE(pixel(479, 479), 0);
    // Clipping affects the pixels only; the position goes to the requested end, however far off
    // the screen.
    EXPECT_EQ(gfx_detail::position().x, hi);
}

TEST_F(GfxLines, FilledRectangleCoversItsCornersInAnyOrder) {
    start_in(AdapterKind::vga, 18);
    gfx_set_colour(9);
    gfx_rectangle(GFX_FILL_INTERIOR, 12, 8, 10, 5);  // corners given backwards
    // Columns 10 to 12 and rows 5 to 8, both ends included.
    EXPECT_EQ(lit_pixels(), 3 * 4);
    EXPECT_EQ(pixel(10, 5), 9);
    EXPECT_EQ(pixel(12, 8), 9);
    EXPECT_EQ(pixel(13, 8), 0);
    EXPECT_EQ(pixel(12, 9), 0);
    // The corners are traced as the caller gave them, not sorted.
    EXPECT_EQ(last_trace("rect"),
              "{\"ev\":\"rect\",\"x1\":12,\"y1\":8,\"x2\":10,\"y2\":5,\"colour\":9,\"fill\":true}");
}

TEST_F(GfxLines, BorderRectangleLeavesTheInside) {
    start_in(AdapterKind::vga, 18);
    gfx_rectangle(GFX_BORDER, 10, 10, 19, 14);
    // The top and bottom rows have 10 pixels each; the sides add only the 3 rows between them, so
    // that no corner counts twice.
    EXPECT_EQ(lit_pixels(), 2 * 10 + 2 * 3);
    EXPECT_EQ(pixel(15, 12), 0);
    EXPECT_NE(pixel(10, 12), 0);
    EXPECT_NE(pixel(19, 14), 0);
    EXPECT_NE(last_trace("rect").find("\"fill\":false"), std::string::npos);
}

// The count is exact for the filled rectangle and serves as an upper limit for the border of the
// same corners.
struct ClipCase {
    std::int16_t x1, y1, x2, y2;
    int lit;
};

TEST_F(GfxLines, RectanglesAreClippedAtAndBeyondTheEdges) {
    const std::int16_t lo = -32768, hi = 32767;
    // Mode 13 is 320 x 200, so -5 to 3 leaves columns and rows 0 to 3, which is 16 pixels.
    const ClipCase table[] = {
        {-5, -5, 3, 3, 16},           // over the top left corner
        {316, 196, 700, 300, 4 * 4},  // over the bottom right
        {lo, lo, hi, hi, 320 * 200},  // everything
        {lo, lo, -1, hi, 0},          // left of the screen
        {320, 0, hi, 199, 0},         // right of it
        {0, 200, 319, hi, 0},         // below
        {0, 0, 0, 0, 1},
        {319, 199, 319, 199, 1},
    };
    for (const ClipCase& c : table) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        start_in(AdapterKind::vga, 13);
        gfx_rectangle(GFX_FILL_INTERIOR, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit_pixels(), c.lit);
        gfx_clear_screen(0);
        gfx_rectangle(GFX_BORDER, c.x1, c.y1, c.x2, c.y2);  // must stay inside as well
        // Only a limit, because an edge that is off the screen must not be drawn along the
        // screen's border instead: the border of the largest rectangle lies wholly outside.
        EXPECT_LE(lit_pixels(), c.lit);
    }
}

TEST_F(GfxLines, TextModesDrawNoPixels) {
    start_in(AdapterKind::vga, 3);
    gfx_move_to(0, 0);
    gfx_line_to(100, 100);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 100, 100);
    // The helpers are called directly too, since they take the video and do not pass through the
    // public line and rectangle calls.
    gfx_detail::plot(video(), 1, 1);
    gfx_detail::segment(video(), 0, 0, 5, 5);
    // A text page has an empty pixel view, so a write that skipped the check for it would have no
    // storage behind it.
    EXPECT_TRUE(video().pixels(0).empty());
    EXPECT_EQ(row_text(1), std::string(80, ' '));
}

TEST_F(GfxLines, FontHelpersPlotAndSegmentClipped) {
    start_in(AdapterKind::vga, 18);
    gfx_set_colour(4);
    gfx_set_line_pattern(0x8000);  // helpers draw solid whatever the pattern
    gfx_detail::segment(video(), -3, 2, 2, 2);
    // Pixels -3 to -1 are cut off and 0 to 2 remain. With the pattern 0x8000 none of these three
    // would be lit.
    EXPECT_EQ(row_bits(2, 0, 3), "1110");
    gfx_detail::plot(video(), 639, 479);
    // One step past the last column of the last row: in a page stored row by row this would be the
    // first place after its end.
    gfx_detail::plot(video(), 640, 479);
    gfx_detail::plot(video(), -1, -1);
    gfx_detail::plot(video(), 100000, -100000);
    EXPECT_EQ(pixel(639, 479), 4);
    // Three pixels from the segment and one from the plot in the corner; the other three plots add
    // nothing.
    EXPECT_EQ(lit_pixels(), 4);
    EXPECT_EQ(gfx_detail::drawing_colour(), 4);
    gfx_detail::set_position(12, 34);
    EXPECT_EQ(gfx_detail::position().x, 12);
    EXPECT_EQ(gfx_detail::position().y, 34);
}

}  // namespace
