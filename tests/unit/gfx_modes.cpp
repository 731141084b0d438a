// The graphics library's modes, video information, library state after a set, pages and
// screen clearing.
#include <set>

#include "gfx/gfx_detail.h"
#include "gfx_fixture.h"

namespace {

using gfx_test::GfxTest;
using pc::AdapterKind;

// Checks which modes each adapter accepts, what the library reports about them, and how its
// colours, pages, cursor and screen clearing behave. Tables pair an adapter kind with a mode, and
// each row starts the machine again so that nothing carries over from the row before. The calls
// under test go through the library, while the results are read from its getters, the emulated
// video state and the last trace event of a kind. A mode set returns 0 on failure, whereas the
// page setters return -1 on failure and otherwise the previous page, so the two kinds of result
// must not be tested alike.
struct KindModes {
    AdapterKind kind;
    int start_mode;
    std::set<int> modes;
};

TEST_F(GfxTest, ModesThatSetOnEachAdapterKind) {
    const KindModes table[] = {
        {AdapterKind::vga, 3, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19}},
        {AdapterKind::ega, 3, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16}},
        {AdapterKind::ega64, 3, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16}},
        {AdapterKind::cga, 3, {0, 1, 2, 3, 4, 5, 6}},
        {AdapterKind::hercules, 7, {7, 8}},
        {AdapterKind::hercules_nodriver, 7, {7}},
        {AdapterKind::mono, 7, {7}},
        {AdapterKind::none, 3, {}},
    };
    for (const auto& row : table) {
        start(row.kind, row.start_mode);
        // The range goes one step beyond -1 and a little beyond 19, so numbers that belong to no
        // adapter are tried on all of them.
        for (int mode = -2; mode <= 21; ++mode) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << static_cast<int>(row.kind) << " mode " << mode);
            // -1 is not a mode of its own but a request for the mode the machine started in. It
            // succeeds on every kind, even the one whose set of modes is empty.
            const bool expected = mode == -1 || row.modes.count(mode) != 0;
            const std::int16_t result = gfx_set_video_mode(static_cast<std::int16_t>(mode));
            EXPECT_EQ(result != 0, expected);
            const VideoInfo info = gfx_get_video_info();
            if (expected) {
                // After -1 the information names the restored start mode, while the trace below
                // keeps the -1 that was asked for.
                EXPECT_EQ(info.mode, mode == -1 ? row.start_mode : mode);
            }
            EXPECT_EQ(last_trace("mode"), "{\"ev\":\"mode\",\"mode\":" + std::to_string(mode) +
                                              ",\"ok\":" + (expected ? "true" : "false") + "}");
        }
    }
}

// The descending search of the mode chooser lands where each adapter's best mode is.
TEST_F(GfxTest, BestGraphicsModeFromEighteenDown) {
    const std::pair<AdapterKind, int> table[] = {
        {AdapterKind::vga, 18},
        {AdapterKind::ega, 16},
        {AdapterKind::ega64, 16},
        {AdapterKind::cga, 6},
        {AdapterKind::hercules, 8},
        {AdapterKind::mono, 7},
        {AdapterKind::hercules_nodriver, 7},
        {AdapterKind::none, -1},
    };
    for (const auto& [kind, best] : table) {
        // The monochrome and Hercules kinds start in mode 7, the others in mode 3, the same start
        // modes as in the table of the test above.
        start(kind, kind == AdapterKind::mono || kind == AdapterKind::hercules ||
                            kind == AdapterKind::hercules_nodriver
                        ? 7
                        : 3);
        std::int16_t mode = 18;
        while (gfx_set_video_mode(mode) == 0) --mode;
        EXPECT_EQ(mode, best) << static_cast<int>(kind);
    }
}

// The expected values are given by position, so their order has to follow the fields of VideoInfo;
// a change in that order would silently shift the numbers in the table.
struct Info {
    AdapterKind kind;
    int mode;
    VideoInfo
        expected;  // x, y, columns, rows, colours, bits, pages, mode, adapter, monitor, memory
};

TEST_F(GfxTest, VideoInfoDescribesTheMode) {
    // Text modes report 0 pixels both ways. Mode 16 appears twice because the adapter's memory
    // changes it: with 256 KB it has 16 colours and 2 pages, with 64 KB only 4 colours and 1 page.
    const Info table[] = {
        {AdapterKind::vga, 3, {0, 0, 80, 25, 32, 4, 8, 3, 8, 16, 256}},
        {AdapterKind::cga, 3, {0, 0, 80, 25, 32, 4, 4, 3, 2, 2, 16}},
        {AdapterKind::mono, 7, {0, 0, 80, 25, 32, 1, 1, 7, 1, 1, 4}},
        {AdapterKind::vga, 18, {640, 480, 80, 30, 16, 4, 1, 18, 8, 16, 256}},
        {AdapterKind::vga, 19, {320, 200, 40, 25, 256, 8, 1, 19, 8, 16, 256}},
        {AdapterKind::ega, 16, {640, 350, 80, 25, 16, 4, 2, 16, 4, 4, 256}},
        {AdapterKind::ega64, 16, {640, 350, 80, 25, 4, 2, 1, 16, 4, 4, 64}},
        {AdapterKind::ega, 15, {640, 350, 80, 25, 4, 2, 2, 15, 4, 4, 256}},
        {AdapterKind::cga, 6, {640, 200, 80, 25, 2, 1, 1, 6, 2, 2, 16}},
        {AdapterKind::cga, 5, {320, 200, 40, 25, 4, 2, 1, 5, 2, 2, 16}},
        {AdapterKind::hercules, 8, {720, 348, 90, 24, 2, 1, 2, 8, 32, 1, 64}},
    };
    for (const Info& t : table) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << static_cast<int>(t.kind) << " mode " << t.mode);
        start_in(t.kind, t.mode);
        const VideoInfo i = gfx_get_video_info();
        // The fields are compared one at a time, so a failure names the one that differs.
        const VideoInfo& e = t.expected;
        EXPECT_EQ(i.x_pixels, e.x_pixels);
        EXPECT_EQ(i.y_pixels, e.y_pixels);
        EXPECT_EQ(i.text_columns, e.text_columns);
        EXPECT_EQ(i.text_rows, e.text_rows);
        EXPECT_EQ(i.colours, e.colours);
        EXPECT_EQ(i.bits_per_pixel, e.bits_per_pixel);
        EXPECT_EQ(i.pages, e.pages);
        EXPECT_EQ(i.mode, e.mode);
        EXPECT_EQ(i.adapter, e.adapter);
        EXPECT_EQ(i.monitor, e.monitor);
        EXPECT_EQ(i.memory, e.memory);
    }
}

TEST_F(GfxTest, ModeSetPutsTheLibraryStateBack) {
    start_in(AdapterKind::vga, 18);
    // Each of these values differs from its default, since a setting left at its default could not
    // show whether the mode set puts it back.
    gfx_set_colour(3);
    gfx_set_text_colour(12);
    gfx_set_background(1);
    gfx_set_line_pattern(0x0F0F);
    gfx_set_text_position(5, 9);
    gfx_move_to(100, 100);

    // The first row sets the mode that is already in use, and it is this pass that meets the
    // changed state, so setting the same mode again must reset as well. The later rows mainly show
    // how the drawing colour follows the mode's highest, from 1 in mode 17 to 255 in mode 19.
    const std::pair<int, int> highest[] = {{18, 15}, {17, 1}, {19, 255}, {4, 3}, {3, 15}};
    for (const auto& [mode, colour] : highest) {
        SCOPED_TRACE(mode);
        ASSERT_NE(gfx_set_video_mode(static_cast<std::int16_t>(mode)), 0);
        EXPECT_EQ(gfx_get_colour(), colour);
        EXPECT_EQ(gfx_get_text_colour(), 7);
        EXPECT_EQ(gfx_get_background(), 0);
        EXPECT_EQ(gfx_get_text_position().row, 1);
        EXPECT_EQ(gfx_get_text_position().column, 1);
        EXPECT_EQ(gfx_detail::position().x, 0);
        EXPECT_EQ(gfx_detail::position().y, 0);
        EXPECT_EQ(gfx_get_active_page(), 0);
        EXPECT_EQ(gfx_get_visual_page(), 0);
    }
    // The line pattern is solid again: a line lights every pixel.
    ASSERT_NE(gfx_set_video_mode(18), 0);
    gfx_line_to(31, 0);
    // The line starts at (0, 0), where the mode set left the position, and covers the 16-bit
    // pattern twice. With 0x0F0F still in force only 16 pixels would be lit.
    EXPECT_EQ(lit_pixels(), 32);
}

TEST_F(GfxTest, DrawingColourBeforeAnyModeSetIsTheStartModesHighest) {
    start(AdapterKind::vga, 19);
    EXPECT_EQ(gfx_get_colour(), 255);
    // The setter returns the colour it replaces, here the start mode's highest, which no call has
    // set.
    EXPECT_EQ(gfx_set_colour(5), 255);
    EXPECT_EQ(gfx_get_colour(), 5);
    EXPECT_EQ(last_trace("colour"), "{\"ev\":\"colour\",\"value\":5}");
}

TEST_F(GfxTest, ColourSettersReturnThePreviousValueAndTrace) {
    start_in(AdapterKind::vga, 3);
    EXPECT_EQ(gfx_set_text_colour(15), 7);
    EXPECT_EQ(gfx_set_text_colour(2), 15);
    EXPECT_EQ(last_trace("textcolour"), "{\"ev\":\"textcolour\",\"value\":2}");
    EXPECT_EQ(gfx_set_background(1), 0);
    // The background is kept at full width and not limited to the mode's colours, so the getter
    // and the trace give back the same large number.
    EXPECT_EQ(gfx_set_background(0x7FFFFFFF), 1);
    EXPECT_EQ(gfx_get_background(), 0x7FFFFFFF);
    EXPECT_EQ(last_trace("background"), "{\"ev\":\"background\",\"value\":2147483647}");
}

TEST_F(GfxTest, PagesBeyondTheLastAreRefused) {
    const std::pair<AdapterKind, int> table[] = {
        {AdapterKind::vga, 3},  {AdapterKind::cga, 3},  {AdapterKind::mono, 7},
        {AdapterKind::ega, 16}, {AdapterKind::vga, 18}, {AdapterKind::hercules, 8},
    };
    for (const auto& [kind, mode] : table) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " mode " << mode);
        start_in(kind, mode);
        const std::int16_t pages = gfx_get_video_info().pages;
        // Pages count from 0, so the number of pages is itself the first invalid one.
        EXPECT_EQ(gfx_set_active_page(pages), -1);
        EXPECT_EQ(gfx_set_visual_page(pages), -1);
        EXPECT_EQ(gfx_set_active_page(-1), -1);
        // This 0 is the page that was active before, not a success code. It also shows that the
        // two refused calls left the active page alone.
        EXPECT_EQ(gfx_set_active_page(static_cast<std::int16_t>(pages - 1)), 0);
        EXPECT_EQ(gfx_get_active_page(), pages - 1);
        EXPECT_EQ(gfx_set_visual_page(static_cast<std::int16_t>(pages - 1)), 0);
        // Going back to page 0 returns the page just left, which proves that the set before it
        // took effect. With a single page both are 0.
        EXPECT_EQ(gfx_set_visual_page(0), pages - 1);
    }
}

TEST_F(GfxTest, DrawingGoesToTheActivePage) {
    start_in(AdapterKind::ega, 16);
    // The active page is set but the visual page is not, so drawing has to follow the active one.
    ASSERT_EQ(gfx_set_active_page(1), 0);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 9, 9);
    EXPECT_EQ(lit_pixels(1), 100);
    EXPECT_EQ(lit_pixels(0), 0);

    start_in(AdapterKind::vga, 3);
    ASSERT_EQ(gfx_set_active_page(2), 0);
    gfx_out_text("P2");
    EXPECT_EQ(cell(1, 1, 2).ch, 'P');
    EXPECT_EQ(cell(1, 1, 0).ch, ' ');
    // Clearing follows the active page too, so the text on page 2 disappears although page 0 is
    // the one shown.
    gfx_clear_screen(0);
    EXPECT_EQ(cell(1, 1, 2).ch, ' ');
}

TEST_F(GfxTest, ClearScreenFillsTheActivePageWithTheBackground) {
    start_in(AdapterKind::vga, 3);
    gfx_out_text("abc");
    gfx_set_text_colour(15);
    gfx_set_background(1);
    gfx_set_text_position(4, 4);
    // The colours have to be set before this call, because it writes them into every cell.
    gfx_clear_screen(0);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(cell(row, column).ch, ' ');
            // The background goes into the high half of the attribute and the text colour into the
            // low half: 1 and 15 give 0x1F.
            ASSERT_EQ(cell(row, column).attr, 0x1F);
        }
    EXPECT_EQ(gfx_get_text_position().row, 1);
    EXPECT_EQ(gfx_get_text_position().column, 1);
    // The library counts rows and columns from 1 and the video state from 0, so both describe the
    // top left corner.
    EXPECT_EQ(video().cursor_row, 0);
    EXPECT_EQ(video().cursor_column, 0);
    EXPECT_EQ(last_trace("clear"), "{\"ev\":\"clear\"}");

    start_in(AdapterKind::vga, 13);
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 319, 199);
    gfx_set_background(2);
    gfx_clear_screen(0);
    // In a graphics mode the background colour itself becomes the value of each pixel; colour 2
    // replaces the 15 of the filled rectangle.
    for (std::uint8_t p : video().pixels(0)) ASSERT_EQ(p, 2);
}

TEST_F(GfxTest, CursorShapeAndVisibility) {
    start_in(AdapterKind::vga, 3);
    const std::uint16_t original = gfx_get_cursor_shape();
    EXPECT_EQ(gfx_set_cursor_shape(0x0707), original);
    EXPECT_EQ(video().cursor_shape, 0x0707);
    // The result is the previous visibility, so hiding a cursor that was shown gives 1 and showing
    // it again gives 0.
    EXPECT_EQ(gfx_show_cursor(0), 1);
    EXPECT_FALSE(video().cursor_visible);
    EXPECT_EQ(gfx_show_cursor(1), 0);
    EXPECT_TRUE(video().cursor_visible);
    gfx_set_text_position(3, 7);
    // Moving the text position moves the video cursor at once: row 3 and column 7, counted from 1,
    // become 2 and 6.
    EXPECT_EQ(video().cursor_row, 2);
    EXPECT_EQ(video().cursor_column, 6);
}

TEST_F(GfxTest, DrawingCostsTimeInProportionToItsPixels) {
    start_in(AdapterKind::vga, 18);
    auto t0 = machine().now_ns();
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 9, 9);
    const auto small = machine().now_ns() - t0;
    t0 = machine().now_ns();
    gfx_rectangle(GFX_FILL_INTERIOR, 0, 0, 99, 99);
    const auto large = machine().now_ns() - t0;
    EXPECT_GT(large, small);
    t0 = machine().now_ns();
    // About a million pixels if it were all drawn, yet it must cost less than the 10000 visible
    // ones above, so the time has to be charged after clipping.
    gfx_rectangle(GFX_FILL_INTERIOR, -3000, -3000, -2000, -2000);  // off the screen
    EXPECT_LT(machine().now_ns() - t0, large);
}

}  // namespace
