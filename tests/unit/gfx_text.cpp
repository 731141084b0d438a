// Text in the adapter's font: cells and attributes in text modes, line breaks, wrapping,
// scrolling, the hardware cursor, and glyphs in graphics modes.
#include <string>

#include "gfx_fixture.h"
#include "pc/cell_font.h"

namespace {

using gfx_test::GfxTest;
using pc::AdapterKind;

// Each test starts an adapter in a video mode, writes through the gfx_ text calls, then reads back
// what landed: characters and attributes in text modes, pixels in graphics modes. Colours and the
// text position are state that carries from one call to the next, so the order of calls within a
// test decides the expected cells. Positions are 1-based rows and columns, and writing past the
// last column or row wraps or scrolls before the position is read back.
TEST_F(GfxTest, TextModeWritesCellsWithTheAttribute) {
    start_in(AdapterKind::vga, 3);
    gfx_set_text_colour(14);
    gfx_set_background(1);
    gfx_set_text_position(3, 5);
    gfx_out_text("Hi");
    EXPECT_EQ(cell(3, 5).ch, 'H');
    EXPECT_EQ(cell(3, 6).ch, 'i');
    // Background in the high four bits, text colour in the low four: 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(cell(3, 5).attr, 0x1E);
    EXPECT_EQ(cell(3, 7).ch, ' ');
    EXPECT_EQ(gfx_get_text_position().row, 3);
    EXPECT_EQ(gfx_get_text_position().column, 7);
    // The hardware cursor counts from 0, so text position (3, 7) is cursor (2, 6).
    EXPECT_EQ(video().cursor_row, 2);
    EXPECT_EQ(video().cursor_column, 6);
    EXPECT_EQ(last_trace("text"), "{\"ev\":\"text\",\"s\":\"Hi\"}");

    gfx_set_text_colour(31);  // blinking white
    gfx_out_text("!");
    // Colour 31 is 16 + 15: the 16 becomes attribute bit 7, giving 0x80 + 0x10 + 0x0F = 0x9F.
    EXPECT_EQ(cell(3, 7).attr, 0x9F);
}

TEST_F(GfxTest, LineBreakGoesToColumnOneOfTheNextRow) {
    start_in(AdapterKind::vga, 3);
    gfx_set_text_position(2, 10);
    // The first break leaves row 2 untouched, and the double break skips row 4, so "ab" lands on
    // row 5.
    gfx_out_text("\n JOX!\n\nab");
    EXPECT_EQ(row_text(3).substr(0, 6), " JOX! ");
    EXPECT_EQ(row_text(4), std::string(80, ' '));
    EXPECT_EQ(row_text(5).substr(0, 3), "ab ");
    EXPECT_EQ(row_text(2), std::string(80, ' '));
    EXPECT_EQ(gfx_get_text_position().row, 5);
    EXPECT_EQ(gfx_get_text_position().column, 3);
    EXPECT_EQ(last_trace("text"), "{\"ev\":\"text\",\"s\":\"\\n JOX!\\n\\nab\"}");
}

TEST_F(GfxTest, TextWrapsAtTheLastColumn) {
    start_in(AdapterKind::vga, 1);  // 40 columns
    gfx_set_text_position(1, 39);
    // After 'b' fills column 40 the position moves to row 2, where 'c' and 'd' take columns 1 and
    // 2.
    gfx_out_text("abcd");
    EXPECT_EQ(cell(1, 39).ch, 'a');
    EXPECT_EQ(cell(1, 40).ch, 'b');
    EXPECT_EQ(cell(2, 1).ch, 'c');
    EXPECT_EQ(cell(2, 2).ch, 'd');
    EXPECT_EQ(gfx_get_text_position().row, 2);
    EXPECT_EQ(gfx_get_text_position().column, 3);
}

TEST_F(GfxTest, TextScrollsAtTheBottom) {
    start_in(AdapterKind::vga, 3);
    // Rows 1 to 25 get 'A' to 'Y' in column 1, so a scroll by one row shows as a shift by one
    // letter.
    for (int row = 1; row <= 25; ++row) {
        gfx_set_text_position(static_cast<std::int16_t>(row), 1);
        gfx_out_text(std::string(1, static_cast<char>('A' + row - 1)));
    }
    gfx_set_background(4);
    gfx_out_text("\nz");
    EXPECT_EQ(cell(1, 1).ch, 'B');
    EXPECT_EQ(cell(24, 1).ch, 'Y');
    EXPECT_EQ(cell(25, 1).ch, 'z');
    EXPECT_EQ(cell(25, 2).ch, ' ');
    EXPECT_EQ(cell(25, 2).attr, 0x47);  // the new line is blank in the current colours
    EXPECT_EQ(gfx_get_text_position().row, 25);

    // Writing the last cell of the screen wraps, and so scrolls.
    gfx_set_text_position(25, 80);
    gfx_out_text("!");
    EXPECT_EQ(cell(24, 80).ch, '!');
    EXPECT_EQ(cell(24, 1).ch, 'z');
    EXPECT_EQ(gfx_get_text_position().row, 25);
    EXPECT_EQ(gfx_get_text_position().column, 1);
}

TEST_F(GfxTest, TextPositionIsKeptOnTheScreen) {
    start_in(AdapterKind::vga, 3);
    // The setter returns the position it replaces, here the starting (1, 1), while the new one is
    // clamped to (1, 80).
    const TextPosition previous = gfx_set_text_position(0, 200);
    EXPECT_EQ(previous.row, 1);
    EXPECT_EQ(previous.column, 1);
    EXPECT_EQ(gfx_get_text_position().row, 1);
    EXPECT_EQ(gfx_get_text_position().column, 80);
    gfx_set_text_position(-32768, -32768);
    EXPECT_EQ(gfx_get_text_position().row, 1);
    EXPECT_EQ(gfx_get_text_position().column, 1);
    gfx_set_text_position(32767, 32767);
    EXPECT_EQ(gfx_get_text_position().row, 25);
    gfx_out_text("x");
    EXPECT_EQ(cell(24, 80).ch, 'x');  // the last cell: the screen moved up
}

TEST_F(GfxTest, TextStaysOnTheScreenWhenTheModeChangesUnderTheLibrary) {
    start_in(AdapterKind::vga, 18);
    gfx_set_text_position(30, 80);
    ASSERT_TRUE(video().set_mode(1));  // 40 x 25, set behind the library's back
    // The stored position (30, 80) lies outside the new mode, so it has to be fitted to (25, 40)
    // at the time of writing.
    gfx_out_text("x");
    EXPECT_EQ(cell(24, 40).ch, 'x');  // the last cell: written, then the screen moved up
}

TEST_F(GfxTest, CodePage437BytesAreWrittenAsTheyAre) {
    start_in(AdapterKind::vga, 3);
    gfx_out_text("\x01\xDB\xFF");
    EXPECT_EQ(cell(1, 1).ch, 0x01);
    EXPECT_EQ(cell(1, 2).ch, 0xDB);
    EXPECT_EQ(cell(1, 3).ch, 0xFF);
}

// The cell height selects the font and also gives the pixel distance between text rows.
struct GlyphCase {
    AdapterKind kind;
    int mode;
    int cell_height;
};

TEST_F(GfxTest, GraphicsModesDrawTheCellFontInTheTextColour) {
    const GlyphCase table[] = {
        {AdapterKind::vga, 13, 8},  {AdapterKind::cga, 6, 8},       {AdapterKind::vga, 4, 8},
        {AdapterKind::ega, 16, 14}, {AdapterKind::hercules, 8, 14}, {AdapterKind::vga, 18, 16},
        {AdapterKind::vga, 19, 8},
    };
    for (const GlyphCase& g : table) {
        SCOPED_TRACE(g.mode);
        start_in(g.kind, g.mode);
        gfx_set_text_colour(15);
        gfx_set_text_position(2, 3);
        gfx_out_text("A");
        const pc::CellFont& font = pc::cell_font(g.cell_height);
        ASSERT_EQ(font.height_px, g.cell_height);
        // Colour 15 is cut to the bits the mode has: 1 with 2 colours, 3 with 4, and 15 with 16 or
        // more.
        const auto ink = static_cast<std::uint8_t>(15 & (video().mode().colours - 1));
        int lit = 0;
        for (int y = 0; y < g.cell_height; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool on = font.pixel('A', x, y);
                lit += on;
                // Row 2, column 3 begins at x = (3 - 1) * 8 = 16 and y = (2 - 1) * cell height.
                ASSERT_EQ(pixel(16 + x, g.cell_height + y), on ? ink : 0) << x << "," << y;
            }
        // Equal counts over the whole screen show that nothing was drawn outside the cell.
        EXPECT_EQ(lit_pixels(), lit);
        EXPECT_EQ(gfx_get_text_position().column, 4);
    }
}

TEST_F(GfxTest, GraphicsTextPaintsTheCellBackgroundAndScrolls) {
    start_in(AdapterKind::vga, 18);  // 30 rows of 16 lines
    gfx_set_background(1);
    gfx_set_text_colour(14);
    gfx_set_text_position(30, 1);
    gfx_out_text("\xDB ");
    EXPECT_EQ(pixel(0, 29 * 16), 14);
    EXPECT_EQ(pixel(8, 29 * 16), 1);
    // Only the two written cells are painted; the pixel just right of them keeps 0.
    EXPECT_EQ(pixel(16, 29 * 16), 0);
    gfx_out_text("\n");
    EXPECT_EQ(pixel(0, 28 * 16), 14);
    EXPECT_EQ(pixel(8, 28 * 16), 1);
    EXPECT_EQ(pixel(0, 29 * 16), 1);  // the new line in the background colour
    EXPECT_EQ(gfx_get_text_position().row, 30);
}

}  // namespace
