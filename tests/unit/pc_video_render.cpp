// Rendering the adapter for the hosts: the text dump, text pages drawn in the cell font,
// graphics pages in the palette; and the cell fonts themselves.
#include <gtest/gtest.h>

#include <string>

#include "pc/cell_font.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "pc/video_render.h"

namespace {

using pc::AdapterKind;
using pc::VideoAdapter;

// Each adapter test builds its own VideoAdapter, writes cells or pixels straight into its pages,
// and compares the text dump or the rendered frame with expected strings and colours. lines_of
// cuts a dump at its line breaks so that rows can be checked by index, and reports a dump whose
// last line is not terminated. Frames are checked by computing an index into their row-by-row rgb
// array. The last test needs no adapter and checks the fonts alone.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "the dump ends with a line break";
    return lines;
}

TEST(VideoRender, TextDumpKeepsEveryCellAndMapsCodePage437) {
    VideoAdapter video(AdapterKind::vga, 3);
    auto cells = video.cells(0);
    cells[0] = {'H', 0x07};
    cells[1] = {'i', 0x07};
    cells[2] = {0x01, 0x07};  // smiling face
    cells[3] = {0xDB, 0x07};  // full block
    // Index 1999, the bottom right cell: a dump that dropped its last row or column would lose it.
    cells[80 * 24 + 79] = {'Z', 0x07};
    const auto lines = lines_of(pc::text_dump(video));
    ASSERT_EQ(lines.size(), 25u);
    // Four cells are taken, so 76 blanks fill the row to 80. The count is of cells, not bytes: in
    // UTF-8 the two mapped characters take three bytes each.
    EXPECT_EQ(lines[0], "Hi\u263A\u2588" + std::string(76, ' '));
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[24], std::string(79, ' ') + "Z");
}

TEST(VideoRender, TextDumpShowsTheVisualPage) {
    VideoAdapter video(AdapterKind::cga, 1);
    // Page 1 is filled while another page is still shown, so only the switch below can bring the 2
    // into the dump.
    video.cells(1)[0] = {'2', 0x07};
    ASSERT_TRUE(video.set_visual_page(1));
    const auto lines = lines_of(pc::text_dump(video));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "2" + std::string(39, ' '));
}

TEST(VideoRender, TextDumpOfAGraphicsModeNamesIt) {
    VideoAdapter video(AdapterKind::vga, 3);
    ASSERT_TRUE(video.set_mode(18));
    EXPECT_EQ(pc::text_dump(video), "graphics mode 18 640x480 16 colours\n");
}

// The frame size and font expected for one adapter. Width is 80 columns of 8 pixels and height is
// 25 rows of cell_height, so 14 gives 350.
struct TextRender {
    AdapterKind kind;
    int width_px;
    int height_px;
    int cell_height;
};

TEST(VideoRender, TextPageIsDrawnInTheCellFontOfTheAdapter) {
    const TextRender table[] = {
        {AdapterKind::vga, 640, 400, 16},
        {AdapterKind::ega, 640, 350, 14},
        {AdapterKind::cga, 640, 200, 8},
        {AdapterKind::mono, 640, 350, 14},
    };
    for (const TextRender& t : table) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(t.kind));
        // The monochrome adapter is started in mode 7 and the others in mode 3; the cell index
        // below relies on 80 columns in both.
        VideoAdapter video(t.kind, t.kind == AdapterKind::mono ? 7 : 3);
        const int row = 2, column = 3;
        // The low half of the attribute picks the foreground, palette entry 14, and the high half
        // the background, entry 1.
        video.cells(0)[row * 80 + column] = {'A', 0x1E};  // yellow on blue
        const pc::Frame frame = pc::render(video);
        ASSERT_EQ(frame.width_px, t.width_px);
        ASSERT_EQ(frame.height_px, t.height_px);
        const pc::CellFont& font = pc::cell_font(t.cell_height);
        ASSERT_EQ(font.height_px, t.cell_height);
        const std::uint32_t fg = video.palette()[0x0E];
        const std::uint32_t bg = video.palette()[0x01];
        int lit = 0;
        for (int y = 0; y < font.height_px; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Skips whole pixel rows, then whole cells. For the 16-line font the cell's first
                // pixel is at (2 * 16) * 640 + 3 * 8 = 20504.
                const std::uint32_t p = frame.rgb[static_cast<std::size_t>(
                    (row * t.cell_height + y) * t.width_px + column * 8 + x)];
                const bool on = font.pixel('A', x, y);
                lit += on;
                EXPECT_EQ(p, on ? fg : bg) << x << "," << y;
            }
        }
        // An empty glyph would match the background everywhere and pass the loop, so some lit
        // pixels are demanded as well.
        EXPECT_GT(lit, 10);
        // The cell before is a blank on black.
        EXPECT_EQ(frame.rgb[static_cast<std::size_t>(row * t.cell_height * t.width_px + 2 * 8)],
                  0u);
    }
}

TEST(VideoRender, MonochromeTextShowsNormalBrightAndReverse) {
    VideoAdapter video(AdapterKind::mono, 7);
    // A full block shows its foreground in the cell's first pixel, and a space its background.
    // Pixels 0, 8, 16 and 24 are thus the top left corners of four cells, the last one never
    // written.
    video.cells(0)[0] = {0xDB, 0x07};
    video.cells(0)[1] = {0xDB, 0x0F};
    video.cells(0)[2] = {' ', 0x70};
    const pc::Frame frame = pc::render(video);
    EXPECT_EQ(frame.rgb[0], 0xAAAAAAu);
    EXPECT_EQ(frame.rgb[8], 0xFFFFFFu);
    EXPECT_EQ(frame.rgb[16], 0xAAAAAAu);
    EXPECT_EQ(frame.rgb[24], 0x000000u);
}

TEST(VideoRender, GraphicsPageInThePaletteAtTheModesSize) {
    VideoAdapter video(AdapterKind::vga, 3);
    ASSERT_TRUE(video.set_mode(13));
    // Both pages are marked before either is rendered, at opposite ends of the top row, so a frame
    // that mixed the pages would show the wrong mark.
    video.pixels(0)[0] = 4;
    video.pixels(1)[319] = 14;
    pc::Frame frame = pc::render(video);
    ASSERT_EQ(frame.width_px, 320);
    ASSERT_EQ(frame.height_px, 200);
    EXPECT_EQ(frame.rgb[0], 0xAA0000u);
    EXPECT_EQ(frame.rgb[319], 0u);
    ASSERT_TRUE(video.set_visual_page(1));
    // The frame is reused: pixel 0 must go back to black, which fails if anything of the earlier
    // picture stays.
    pc::render_into(video, frame);
    EXPECT_EQ(frame.rgb[0], 0u);
    EXPECT_EQ(frame.rgb[319], 0xFFFF55u);

    ASSERT_TRUE(video.set_mode(8 + 9));  // 640x480, 2 colours
    // Index 307199, the last pixel of the page. The reused frame must grow from 64000 to 307200
    // entries for back() to find it.
    video.pixels(0)[640 * 479 + 639] = 1;
    pc::render_into(video, frame);
    ASSERT_EQ(frame.rgb.size(), 640u * 480u);
    EXPECT_EQ(frame.rgb.back(), 0xFFFFFFu);
}

TEST(CellFont, EveryCharacterButTheBlanksHasAGlyph) {
    for (int height : {8, 14, 16}) {
        const pc::CellFont& font = pc::cell_font(height);
        ASSERT_EQ(font.height_px, height);
        ASSERT_EQ(font.bitmap.size(), static_cast<std::size_t>(256 * height));
        for (int c = 0; c < 256; ++c) {
            bool any = false;
            for (std::uint8_t row : font.glyph(static_cast<unsigned char>(c))) any |= row != 0;
            const bool blank = c == 0 || c == ' ' || c == 0xFF;
            // Works both ways: a blank must have no lit row, and every other character at least
            // one.
            EXPECT_EQ(any, !blank) << "height " << height << " char " << c;
        }
        for (std::uint8_t row : font.glyph(0xDB)) EXPECT_EQ(row, 0xFF);
        // One step past the right edge, then one past the bottom, must read as unlit. The full
        // block is lit in all its rows, so a false there can only come from the range check.
        EXPECT_FALSE(font.pixel('A', 8, 0));
        EXPECT_FALSE(font.pixel(0xDB, 0, height));
        EXPECT_TRUE(font.pixel(0xDB, 7, height - 1));
    }
    // For heights without a font of their own, these cases expect the tallest font that is not
    // taller than the request.
    EXPECT_EQ(pc::cell_font(15).height_px, 14);
    EXPECT_EQ(pc::cell_font(9).height_px, 8);
    EXPECT_EQ(pc::cell_font(32).height_px, 16);
}

}  // namespace
