// The terminal as the text display: what the escape sequences bring about.
#include <gtest/gtest.h>

#include <string>

#include "host/desktop/terminal/terminal_screen.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

pc::VideoAdapter text_adapter() {
    return pc::VideoAdapter(pc::AdapterKind::vga, 3);
}

void put(pc::VideoAdapter& v, int page, int row, int column, std::string_view s,
         std::uint8_t attr) {
    auto cells = v.cells(page);
    for (std::size_t i = 0; i < s.size(); ++i) {
        cells[static_cast<std::size_t>(row * v.mode().columns + column) + i] =
            pc::TextCell{static_cast<std::uint8_t>(s[i]), attr};
    }
    v.touch();
}

TEST(DesktopTerminalScreen, ColoursMapToAnsiOrder) {
    struct Case {
        std::uint8_t attr;
        std::string sgr;
    };
    const Case cases[] = {
        {0x07, "0"},          // the start-up grey on black: the terminal's own colours
        {0x1F, "0;97;44"},    // bright white on blue (the message pages)
        {0x04, "0;31;40"},    // red: adapter 4, ANSI 1
        {0x01, "0;34;40"},    // blue: adapter 1, ANSI 4
        {0x6E, "0;93;43"},    // yellow on brown
        {0x8F, "0;97;40;5"},  // the blink bit
    };
    for (const auto& c : cases) EXPECT_EQ(desktop::sgr_for_attr(c.attr), c.sgr) << int{c.attr};
}

TEST(DesktopTerminalScreen, OnlyChangedCellsAreRewritten) {
    auto v = text_adapter();
    desktop::TerminalScreen screen;
    const std::string first = screen.update(v, 80, 25);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(screen.update(v, 80, 25), "");  // nothing changed
    put(v, 0, 3, 10, "Hi", 0x1F);
    const std::string second = screen.update(v, 80, 25);
    EXPECT_NE(second.find("\x1b[4;11H"), std::string::npos) << second;
    EXPECT_NE(second.find("\x1b[0;97;44mHi"), std::string::npos) << second;
    EXPECT_LT(second.size(), 60u) << "a whole screen was written for two cells";
}

TEST(DesktopTerminalScreen, CodePage437BecomesUtf8) {
    auto v = text_adapter();
    desktop::TerminalScreen screen;
    screen.update(v, 80, 25);
    put(v, 0, 0, 0, "\xC9\xCD", 0x07);  // box corner and line
    const std::string out = screen.update(v, 80, 25);
    EXPECT_NE(out.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos);
}

TEST(DesktopTerminalScreen, CellsBeyondASmallTerminalAreNotDrawn) {
    auto v = text_adapter();
    desktop::TerminalScreen screen;
    screen.update(v, 40, 10);
    put(v, 0, 20, 0, "far", 0x1F);  // below row 10
    put(v, 0, 0, 60, "off", 0x1F);  // beyond column 40
    const std::string out = screen.update(v, 40, 10);
    EXPECT_EQ(out.find("far"), std::string::npos);
    EXPECT_EQ(out.find("off"), std::string::npos);
}

// The terminal's screen is jox's own while it runs: another page is drawn over the one
// shown, and the screen is never switched (the Tty left the shell's screen at start).
TEST(DesktopTerminalScreen, AnotherPageRedrawsInPlace) {
    auto v = text_adapter();
    desktop::TerminalScreen screen;
    put(v, 0, 2, 0, "zero", 0x07);
    put(v, 1, 2, 0, "one", 0x07);
    screen.update(v, 80, 25);
    ASSERT_TRUE(v.set_visual_page(1));
    const std::string out = screen.update(v, 80, 25);
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);
    EXPECT_NE(out.find("one"), std::string::npos);
    // Every cell again, blanks over the old page's letters included.
    EXPECT_GT(out.size(), 80u * 25u);
    ASSERT_TRUE(v.set_visual_page(0));
    EXPECT_NE(screen.update(v, 80, 25).find("zero"), std::string::npos);
    const std::string restore = screen.restore();
    EXPECT_EQ(restore.find("\x1b[?1049"), std::string::npos);
    EXPECT_NE(restore.find("\x1b[0m"), std::string::npos);
    EXPECT_NE(restore.find("\x1b[?25h"), std::string::npos);
}

TEST(DesktopTerminalScreen, CursorFollowsTheAdapter) {
    auto v = text_adapter();
    desktop::TerminalScreen screen;
    screen.update(v, 80, 25);
    v.cursor_row = 5;
    v.cursor_column = 7;
    EXPECT_NE(screen.update(v, 80, 25).find("\x1b[6;8H"), std::string::npos);
    v.cursor_visible = false;
    EXPECT_NE(screen.update(v, 80, 25).find("\x1b[?25l"), std::string::npos);
    v.cursor_visible = true;
    v.cursor_shape = 0x0007;  // a block
    const std::string out = screen.update(v, 80, 25);
    EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    // A changed shape is put back to the terminal's own on the way out.
    EXPECT_NE(screen.restore().find("\x1b[0 q"), std::string::npos);
}

}  // namespace
