// The video adapter: which modes each adapter kind sets, their shapes, pages and the
// state a mode set leaves.
#include <gtest/gtest.h>

#include <set>

#include "pc/machine.h"
#include "pc/video.h"

namespace {

using pc::AdapterKind;
using pc::VideoAdapter;

// Checks the video adapter against tables of what each adapter kind supports, and then the state
// that a mode set leaves behind. Static descriptions are compared with what a live VideoAdapter
// accepts and with the sizes of its page buffers. Later tests dirty the pages, cursor or page
// selection, set a mode and look for the reset state. Mode -1 stands apart from the numbered
// modes: it brings back the mode given to the constructor.
struct KindModes {
    AdapterKind kind;
    std::set<int> modes;
};

TEST(VideoAdapter, EachKindSetsExactlyItsModes) {
    const KindModes table[] = {
        {AdapterKind::vga, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19}},
        {AdapterKind::ega, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16}},
        {AdapterKind::ega64, {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, 16}},
        {AdapterKind::cga, {0, 1, 2, 3, 4, 5, 6}},
        {AdapterKind::hercules, {7, 8}},
        {AdapterKind::hercules_nodriver, {7}},
        {AdapterKind::mono, {7}},
        {AdapterKind::none, {}},
    };
    for (const auto& row : table) {
        // The set is ordered, so begin() is the kind's lowest mode, such as 7 for hercules. The
        // empty set has no first element to read, so that kind starts in mode 3.
        VideoAdapter video(row.kind, row.kind == AdapterKind::none ? 3 : *row.modes.begin());
        // The range runs below zero and past 255, so a number cut down to a byte would be caught:
        // 259 must be refused although its low byte is 3.
        for (int mode = -40; mode < 300; ++mode) {
            // -1 asks for the start-up mode and is accepted even by a kind that has no modes, so
            // it does not fit the table.
            if (mode == -1) continue;
            const bool expected = row.modes.count(mode) != 0;
            SCOPED_TRACE(testing::Message()
                         << "kind " << static_cast<int>(row.kind) << " mode " << mode);
            // The static description and the live adapter must agree on every number: a mode is
            // described exactly when it can be set.
            EXPECT_EQ(VideoAdapter::describe(row.kind, mode) != nullptr, expected);
            EXPECT_EQ(video.set_mode(mode), expected);
            if (expected) {
                EXPECT_EQ(video.mode().mode, mode);
            }
        }
    }
}

// The fields are filled by position, so their order must match the rows below. Text modes give
// their size in columns and rows and leave the pixel sizes at 0.
struct Shape {
    AdapterKind kind;
    int mode;
    bool text;
    int width_px, height_px, columns, rows, colours, bits, pages, cell_height;
};

// The same mode number can differ by kind. Mode 13 has 8 pages on ega but 2 on ega64, and mode 16
// drops from 16 colours to 4. On hercules, 348 lines hold only 24 whole cells of 14 lines, hence
// 24 rows.
TEST(VideoAdapter, ModeShapesFollowTheAdapterAndItsMemory) {
    const Shape table[] = {
        {AdapterKind::vga, 3, true, 0, 0, 80, 25, 32, 4, 8, 16},
        {AdapterKind::vga, 1, true, 0, 0, 40, 25, 32, 4, 8, 16},
        {AdapterKind::ega, 3, true, 0, 0, 80, 25, 32, 4, 8, 14},
        {AdapterKind::cga, 3, true, 0, 0, 80, 25, 32, 4, 4, 8},
        {AdapterKind::cga, 0, true, 0, 0, 40, 25, 32, 4, 8, 8},
        {AdapterKind::mono, 7, true, 0, 0, 80, 25, 32, 1, 1, 14},
        {AdapterKind::hercules, 7, true, 0, 0, 80, 25, 32, 1, 1, 14},
        {AdapterKind::vga, 4, false, 320, 200, 40, 25, 4, 2, 1, 8},
        {AdapterKind::cga, 6, false, 640, 200, 80, 25, 2, 1, 1, 8},
        {AdapterKind::hercules, 8, false, 720, 348, 90, 24, 2, 1, 2, 14},
        {AdapterKind::ega, 13, false, 320, 200, 40, 25, 16, 4, 8, 8},
        {AdapterKind::ega64, 13, false, 320, 200, 40, 25, 16, 4, 2, 8},
        {AdapterKind::ega, 14, false, 640, 200, 80, 25, 16, 4, 4, 8},
        {AdapterKind::ega, 15, false, 640, 350, 80, 25, 4, 2, 2, 14},
        {AdapterKind::ega, 16, false, 640, 350, 80, 25, 16, 4, 2, 14},
        {AdapterKind::vga, 16, false, 640, 350, 80, 25, 16, 4, 2, 14},
        {AdapterKind::ega64, 16, false, 640, 350, 80, 25, 4, 2, 1, 14},
        {AdapterKind::vga, 17, false, 640, 480, 80, 30, 2, 1, 1, 16},
        {AdapterKind::vga, 18, false, 640, 480, 80, 30, 16, 4, 1, 16},
        {AdapterKind::vga, 19, false, 320, 200, 40, 25, 256, 8, 1, 8},
    };
    for (const Shape& s : table) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << static_cast<int>(s.kind) << " mode " << s.mode);
        const pc::ModeInfo* m = VideoAdapter::describe(s.kind, s.mode);
        // Stops the test before the null pointer would be read.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->text, s.text);
        EXPECT_EQ(m->width_px, s.width_px);
        EXPECT_EQ(m->height_px, s.height_px);
        EXPECT_EQ(m->columns, s.columns);
        EXPECT_EQ(m->rows, s.rows);
        EXPECT_EQ(m->colours, s.colours);
        EXPECT_EQ(m->bits_per_pixel, s.bits);
        EXPECT_EQ(m->pages, s.pages);
        EXPECT_EQ(m->cell_height, s.cell_height);

        VideoAdapter video(s.kind, s.kind == AdapterKind::hercules ? 7 : 3);
        ASSERT_TRUE(video.set_mode(s.mode));
        // A page has either pixels or cells, never both. Pixels take one element each whatever the
        // bits per pixel, so mode 18 needs 640 * 480 = 307200 even though it has 4 bits. An 80 by
        // 25 text page has 2000 cells.
        for (int page = 0; page < s.pages; ++page) {
            EXPECT_EQ(video.pixels(page).size(),
                      s.text ? 0u : static_cast<std::size_t>(s.width_px * s.height_px));
            EXPECT_EQ(video.cells(page).size(),
                      s.text ? static_cast<std::size_t>(s.columns * s.rows) : 0u);
        }
        // Pages count from zero, so s.pages is the first number out of range. Asking for its
        // buffer gives an empty one, and selecting it is refused.
        EXPECT_TRUE(video.pixels(s.pages).empty());
        EXPECT_TRUE(video.cells(s.pages).empty());
        EXPECT_FALSE(video.set_active_page(s.pages));
        EXPECT_FALSE(video.set_visual_page(s.pages));
        EXPECT_FALSE(video.set_active_page(-1));
        EXPECT_TRUE(video.set_active_page(s.pages - 1));
    }
}

TEST(VideoAdapter, ModeSetClearsEveryPageAndStartsOnPageZero) {
    VideoAdapter video(AdapterKind::vga, 3);
    ASSERT_TRUE(video.set_mode(13));
    for (int page = 0; page < video.mode().pages; ++page)
        std::fill(video.pixels(page).begin(), video.pixels(page).end(), std::uint8_t{9});
    // The two pages differ from each other and from zero, so a mode set that reset only one of
    // them would fail below.
    ASSERT_TRUE(video.set_active_page(3));
    ASSERT_TRUE(video.set_visual_page(5));
    // Setting the mode that is already current must still clear everything; it is not a shortcut
    // that does nothing.
    ASSERT_TRUE(video.set_mode(13));
    EXPECT_EQ(video.active_page(), 0);
    EXPECT_EQ(video.visual_page(), 0);
    for (int page = 0; page < video.mode().pages; ++page)
        for (std::uint8_t p : video.pixels(page)) ASSERT_EQ(p, 0);

    ASSERT_TRUE(video.set_mode(3));
    video.cells(2)[5] = {'X', 0x1F};
    ASSERT_TRUE(video.set_mode(3));
    // A cleared text cell is a space with attribute 07h, not zero bytes as in graphics pages. Page
    // 2 is used to show that hidden pages are cleared too.
    EXPECT_EQ(video.cells(2)[5].ch, ' ');
    EXPECT_EQ(video.cells(2)[5].attr, 0x07);
}

// Palette entries are 0xRRGGBB, and each mode set loads the palette for that mode. Index 1 is
// therefore blue in mode 18 but white in the two-colour mode 6.
TEST(VideoAdapter, DefaultPalettes) {
    VideoAdapter video(AdapterKind::vga, 3);
    ASSERT_TRUE(video.set_mode(18));
    EXPECT_EQ(video.palette()[0], 0x000000u);
    EXPECT_EQ(video.palette()[1], 0x0000AAu);
    EXPECT_EQ(video.palette()[6], 0xAA5500u);
    EXPECT_EQ(video.palette()[15], 0xFFFFFFu);
    ASSERT_TRUE(video.set_mode(6));
    EXPECT_EQ(video.palette()[1], 0xFFFFFFu);
    ASSERT_TRUE(video.set_mode(4));
    EXPECT_EQ(video.palette()[3], 0xFFFFFFu);
    EXPECT_NE(video.palette()[1], video.palette()[2]);
    ASSERT_TRUE(video.set_mode(19));
    EXPECT_EQ(video.palette()[12], 0xFF5555u);
    // In mode 19 entries 16 to 31 run from black to white. The hue circle follows, with blue, red
    // and green eight entries apart at 32, 40 and 48.
    EXPECT_EQ(video.palette()[16], 0x000000u);
    EXPECT_EQ(video.palette()[31], 0xFFFFFFu);
    EXPECT_EQ(video.palette()[32], 0x0000FFu);  // the hue circle starts at blue
    EXPECT_EQ(video.palette()[40], 0xFF0000u);
    EXPECT_EQ(video.palette()[48], 0x00FF00u);
    EXPECT_EQ(video.palette()[255], 0x000000u);
}

TEST(VideoAdapter, StartUpModeComesBackInItsInitialState) {
    VideoAdapter video(AdapterKind::vga, 3);
    video.cells(0)[0] = {'Q', 0x4E};
    video.cursor_row = 7;
    ASSERT_TRUE(video.set_mode(18));
    // The start-up mode returns as a full mode set, so the changed cell and the moved cursor are
    // reset and not restored.
    ASSERT_TRUE(video.set_mode(-1));
    EXPECT_EQ(video.mode().mode, 3);
    EXPECT_EQ(video.cells(0)[0].ch, ' ');
    EXPECT_EQ(video.cursor_row, 0);
    EXPECT_TRUE(video.cursor_visible);

    // The start-up mode may also be a graphics mode.
    VideoAdapter started_graphics(AdapterKind::vga, 19);
    EXPECT_EQ(started_graphics.mode().mode, 19);
    EXPECT_FALSE(started_graphics.mode().text);
}

// The constructor takes a mode that set_mode refuses for this kind. The adapter still has a full
// text page to show, and -1 still returns to it.
TEST(VideoAdapter, AdapterWithoutModesStillShowsItsStartUpMode) {
    VideoAdapter video(AdapterKind::none, 3);
    EXPECT_EQ(video.mode().mode, 3);
    EXPECT_TRUE(video.mode().text);
    EXPECT_EQ(video.cells(0).size(), 80u * 25u);
    EXPECT_FALSE(video.set_mode(3));
    EXPECT_TRUE(video.set_mode(-1));
    EXPECT_EQ(VideoAdapter::memory_kb(AdapterKind::none), 0);
}

// The generation lets a caller notice that the shown picture may have changed. Choosing the page
// to draw on leaves it alone, while switching the shown page moves it.
TEST(VideoAdapter, GenerationMovesOnVisibleChangesOnly) {
    VideoAdapter video(AdapterKind::ega, 3);
    auto g = video.generation();
    ASSERT_TRUE(video.set_mode(16));
    EXPECT_GT(video.generation(), g);
    g = video.generation();
    ASSERT_TRUE(video.set_active_page(1));
    EXPECT_EQ(video.generation(), g);
    ASSERT_TRUE(video.set_visual_page(1));
    EXPECT_GT(video.generation(), g);
    g = video.generation();
    // Mode 18 is not an ega mode, and a refused mode set must not count as a change.
    EXPECT_FALSE(video.set_mode(18));
    EXPECT_EQ(video.generation(), g);
}

TEST(VideoAdapter, CursorShapePerMode) {
    VideoAdapter video(AdapterKind::hercules, 7);
    EXPECT_EQ(video.cursor_shape, 0x0B0C);
    VideoAdapter colour(AdapterKind::cga, 3);
    EXPECT_EQ(colour.cursor_shape, 0x0607);
}

}  // namespace
