// The title screen through jox-sim: the name's size and extrusion on each screen size, the
// badge as drawn, the blinking lights, and the screen saver after a minute.
#include <ostream>
#include <string>
#include <vector>

#include "scenario/screens_sim.h"
#include "screens/title.h"

namespace {

using screens_sim::Event;
using screens_sim::run_sim;

struct LayoutCase {
    const char* adapter;
    const char* name_font;
    int depth;
    int name_y;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.adapter;
}

class ScreensTitleLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ScreensTitleLayout, NameInTheLargestRomanSizeThatFitsExtruded) {
    const auto& c = GetParam();
    const auto run = run_sim("", {"--adapter", c.adapter, "--until", "9000", "--trace-only",
                                  "vector,font,fonttext,leds"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const double hook = run.hook_installed_ms();
    ASSERT_GT(hook, 0);

    // The name's font is the last one selected before the hook went in.
    std::string font;
    for (const Event& e : run.between("font", 0, hook)) font = e.str("options");
    EXPECT_EQ(font, c.name_font);

    std::vector<Event> copies;
    for (const Event& e : run.between("fonttext", hook)) {
        if (e.str("s") == "JOX!") copies.push_back(e);
    }
    ASSERT_GE(copies.size(), static_cast<std::size_t>(2 * c.depth + 1));
    // One pass: 2 x depth copies stepping one pixel down and right, from -depth to depth - 1
    // around the centre copy; the next pass starts over.
    const auto name_x = copies[0].num("x") + c.depth;
    for (int i = 0; i < 2 * c.depth; ++i) {
        const int d = i - c.depth;
        EXPECT_EQ(copies[i].num("x"), name_x + d) << "copy " << i;
        EXPECT_EQ(copies[i].num("y"), c.name_y + d) << "copy " << i;
    }
    EXPECT_EQ(copies[2 * c.depth].num("y"), c.name_y - c.depth);

    // All lights off on the first pass, all on on the second, and so on.
    const auto leds = run.between("leds", hook);
    ASSERT_GE(leds.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(leds[i].num("pattern"), i % 2 == 0 ? 0 : 7);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, ScreensTitleLayout,
    ::testing::Values(
        // 480 / 1.5 = 320: the 300-high font; name_y = 480 - 300 - 40.
        LayoutCase{"vga", "t'roman'h300w150b", 11, 140},
        // 350 / 1.5 = 233.3: the 200-high font; name_y = 350 - 200 - 40.
        LayoutCase{"ega", "t'roman'h200w100b", 8, 110},
        // 200 / 1.5 = 133.3: both upper rows move on; the 100-high font has no height test.
        LayoutCase{"cga", "t'roman'h100w50b", 6, 60},
        // 720 x 348.
        LayoutCase{"hercules", "t'roman'h200w100b", 8, 108}),
    [](const auto& info) { return std::string(info.param.adapter); });

TEST(ScreensTitle, BadgeIsDrawnFromItsMasksAtTheBottomLeft) {
    const auto run = run_sim(
        "", {"--until", "7000", "--shot", "6500:{dir}/title.png", "--trace-only", "vector,line"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const auto lines = run.of("line");
    ASSERT_EQ(lines.size(), 42u);  // seven rows of six segments
    for (const Event& l : lines) {
        EXPECT_EQ(l.num("x2") - l.num("x1"), 15);
        EXPECT_EQ(l.num("colour"), 2);
    }
    const auto picture = screens_sim::read_png(run.file("title.png"));
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    const screens_sim::Picture::Rgb black{0, 0, 0};
    const screens_sim::Picture::Rgb green{0, 170, 0};  // colour 2 of the default palette
    int lit = 0;
    for (int r = 0; r < 7; ++r) {
        for (int x = 0; x < 96; ++x) {
            const bool on = (BADGE_MASKS[r][x / 16] & (0x8000u >> (x % 16))) != 0;
            lit += on ? 1 : 0;
            EXPECT_EQ(picture->at(10 + x, 460 + r), on ? green : black)
                << "badge pixel " << x << "," << r;
        }
    }
    EXPECT_GT(lit, 100) << "the badge shows almost nothing";
}

TEST(ScreensTitle, MinuteWithoutAKeyShowsTheSaverUntilAKeyThenTyping) {
    const auto run = run_sim("80000 hold Space 300\n", {"--until", "83000", "--trace-only",
                                                        "vector,font,fonttext,image,leds"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const double hook = run.hook_installed_ms();
    const auto images = run.of("image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].str("op"), "get");
    EXPECT_EQ(images[0].num("x2"), 639);
    EXPECT_EQ(images[0].num("y2"), 479);
    EXPECT_GT(images[0].t_ms(), hook + 60'000);
    EXPECT_LT(images[0].t_ms(), hook + 62'000);
    EXPECT_EQ(images[1].str("op"), "put");
    EXPECT_GE(images[1].t_ms(), 80000);

    // The saver font just before, the title's name font again after.
    const auto fonts = run.between("font", hook, 83000);
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].str("options"), "t'roman'h40w24b");
    EXPECT_LT(fonts[0].t_ms(), images[0].t_ms());
    EXPECT_EQ(fonts[1].str("options"), "t'roman'h300w150b");
    EXPECT_GT(fonts[1].t_ms(), images[1].t_ms());

    // The name at a new place every 2.5 s (2 s shown, 0.5 s empty), inside the screen.
    const auto names = run.between("fonttext", images[0].t_ms(), images[1].t_ms());
    ASSERT_GE(names.size(), 6u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].str("s"), "JOX!");
        EXPECT_GE(names[i].num("x"), 2);
        EXPECT_GE(names[i].num("y"), 2);
        EXPECT_LT(names[i].num("x"), 640);
        EXPECT_LT(names[i].num("y"), 480);
        if (i > 0) {
            const double gap = names[i].t_ms() - names[i - 1].t_ms();
            EXPECT_GT(gap, 2450);
            EXPECT_LT(gap, 2700);
        }
    }
    // Lights all on at entry, then off with the first name, on with the second.
    // Each pass sends "off" after drawing, then its phase: off on odd passes, on on even.
    const auto leds = run.between("leds", images[0].t_ms() - 50, images[1].t_ms());
    ASSERT_GE(leds.size(), 5u);
    std::vector<std::int64_t> patterns;
    for (std::size_t i = 0; i < 5; ++i) patterns.push_back(leds[i].num("pattern"));
    EXPECT_EQ(patterns, (std::vector<std::int64_t>{7, 0, 0, 0, 7}));

    // The key that ended the saver also ended the title: the typing screen follows.
    bool typing = false;
    for (const Event& e : run.between("fonttext", images[1].t_ms())) {
        typing = typing || (e.str("s") == "JOX!" && e.num("x") == 0 && e.num("y") == 0);
    }
    EXPECT_TRUE(typing);
}

}  // namespace
