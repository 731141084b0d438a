// The typing screen through jox-sim: the switches and letter sizes, wrap and new page,
// and the minute without a key.
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/screens_sim.h"

namespace {

using screens_sim::Event;
using screens_sim::Run;
using screens_sim::run_sim;

constexpr int kTimerModePort = 0x43;
constexpr int kCounter2Port = 0x42;
constexpr int kClickBytes = 25;  // a click writes 25 single bytes to counter 2

// One character as the typing screen drew it: the first copy's place.
struct Drawn {
    std::string s;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool twice = false;  // a key's two copies; false: a single redraw
    bool after_clear = false;
    double t_ms = 0;
};

// The time the typing screen started: the magic name drawn once at the top-left after the
// hook went in (the title's own copies of the name stand elsewhere).
double typing_start_ms(const Run& run, const std::string& name = "JOX!") {
    const double hook = run.hook_installed_ms();
    for (const Event& e : run.trace) {
        if (e.ev == "fonttext" && e.t_ms() > hook && e.str("s") == name && e.num("x") == 0 &&
            e.num("y") == 0) {
            return e.t_ms();
        }
    }
    return -1;
}

// The characters drawn after `from_ms`, pairing each key's two copies.
std::vector<Drawn> drawn_after(const Run& run, double from_ms) {
    std::vector<Event> events;
    for (const Event& e : run.trace) {
        if (e.t_ms() > from_ms && (e.ev == "fonttext" || e.ev == "clear")) events.push_back(e);
    }
    std::vector<Drawn> out;
    bool cleared = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.ev == "clear") {
            cleared = true;
            continue;
        }
        Drawn d{e.str("s"), e.num("x"), e.num("y"), false, cleared, e.t_ms()};
        cleared = false;
        if (i + 1 < events.size() && events[i + 1].ev == "fonttext" &&
            events[i + 1].str("s") == d.s && events[i + 1].num("x") == d.x + 1 &&
            events[i + 1].num("y") == d.y + 1) {
            d.twice = true;
            ++i;
        }
        out.push_back(d);
    }
    return out;
}

struct SwitchCase {
    const char* name;
    std::vector<std::string> words;
    const char* typing_font;
    bool tune;    // the title's tune reaches the timer
    bool clicks;  // the grey keys click
    bool lights;  // the keyboard gets light patterns
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreensSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ScreensSwitches, SoundLightsAndLetterSize) {
    const auto& c = GetParam();
    const auto run = run_sim(R"(
6000  key Space
8000  key Esc        # no character of its own: a random one, and a click
9000  key F1         # "1", and a click
10000 key KPMinus    # "-", and a click
12000 byte 1D
13000 key ScrollLock
14000 key ScrollLock
15000 key ScrollLock
15500 byte 9D
)",
                             {"--trace-only", "vector,font,fonttext,clear,out,leds,exit"}, c.words);
    ASSERT_EQ(run.status, 0) << run.errors;
    const double start = typing_start_ms(run);
    ASSERT_GT(start, 0) << "the typing screen never drew the name";
    ASSERT_LT(start, 8000);

    // The typing font is the last one selected before the name went up.
    std::string font;
    for (const Event& e : run.between("font", 0, start + 0.001)) font = e.str("options");
    EXPECT_EQ(font, c.typing_font);

    // Esc shows a random printable character, F1 its digit, keypad minus its sign.
    auto drawn = drawn_after(run, start);
    drawn.erase(std::remove_if(drawn.begin(), drawn.end(),
                               [](const Drawn& d) { return d.t_ms < 8000 || d.t_ms > 11000; }),
                drawn.end());
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_NE(drawn[0].s, "~");
    EXPECT_EQ(drawn[0].s.size(), 1u);
    EXPECT_EQ(drawn[1].s, "1");
    EXPECT_EQ(drawn[2].s, "-");
    for (const Drawn& d : drawn) EXPECT_TRUE(d.twice) << d.s;

    EXPECT_EQ(!run.port_writes(kTimerModePort).empty(), c.tune);
    if (!c.tune) {
        EXPECT_TRUE(run.port_writes(kCounter2Port).empty());
    }
    const auto counter_writes = run.between("out", start, 11000);
    const auto clicks =
        std::count_if(counter_writes.begin(), counter_writes.end(),
                      [](const Event& e) { return e.num("port") == kCounter2Port; });
    EXPECT_EQ(clicks, c.clicks ? 3 * kClickBytes : 0);
    EXPECT_EQ(!run.of("leds").empty(), c.lights);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ScreensSwitches,
    ::testing::Values(SwitchCase{"Defaults", {}, "t'roman'h75w48b", true, true, true},
                      SwitchCase{"NoSound", {"NS"}, "t'roman'h75w48b", false, false, true},
                      SwitchCase{"NoSoundLong", {"nosound"}, "t'roman'h75w48b", false, false, true},
                      SwitchCase{"GreyKeysQuiet", {"G-"}, "t'roman'h75w48b", true, false, true},
                      SwitchCase{"LightsOff", {"L-"}, "t'roman'h75w48b", true, true, false},
                      SwitchCase{"SmallLetters", {"1"}, "t'roman'h40w24b", true, true, true},
                      SwitchCase{"MediumLetters", {"2"}, "t'roman'h75w48b", true, true, true},
                      SwitchCase{"LargeLetters", {"4"}, "t'roman'h150w96b", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreensTyping, WrapsLinesAndStartsANewPageAt640x480) {
    // Medium letters: lines 75 high, a line wraps once next_x reaches 640 - 1.2 * 48.
    const double wrap_limit = 640 - 1.2 * 48;
    const auto run = run_sim(R"(
6000 key Space
8000 rapid 250 ABCDEFGHIKLMNPQRSTUVWYZABCDEFGHIKLMNPQRSTUVWYZABCDEFGHIKLMNPQRSTUVWYZABCDEFGHIKLMNPQRSTUVWYZ
)",
                             {"--until", "34000", "--trace-only", "vector,fonttext,clear"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const double start = typing_start_ms(run);
    ASSERT_GT(start, 0);
    auto drawn = drawn_after(run, start);
    while (!drawn.empty() && drawn.front().t_ms < 8000) drawn.erase(drawn.begin());
    ASSERT_GT(drawn.size(), 80u);

    // Each letter's width, from the step to the next character on the same line.
    std::map<std::string, std::int64_t> width;
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i) {
        if (drawn[i].twice && drawn[i + 1].twice && drawn[i + 1].y == drawn[i].y) {
            width[drawn[i].s] = drawn[i + 1].x - drawn[i].x;
        }
    }

    std::vector<std::int64_t> line_tops;
    bool new_page_seen = false;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        SCOPED_TRACE("character " + std::to_string(i) + " '" + d.s + "' at " + std::to_string(d.x) +
                     "," + std::to_string(d.y));
        if (!d.twice) {
            // The new page: the key just typed, once at the top-left of a cleared screen,
            // right after the last line of the page.
            EXPECT_TRUE(d.after_clear);
            EXPECT_EQ(d.x, 0);
            EXPECT_EQ(d.y, 0);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(d.s, drawn[i - 1].s);
            EXPECT_EQ(drawn[i - 1].y, 375);
            ASSERT_LT(i + 1, drawn.size());
            EXPECT_EQ(drawn[i + 1].x, width[d.s]);
            EXPECT_EQ(drawn[i + 1].y, 0);
            new_page_seen = true;
            continue;
        }
        EXPECT_LT(d.x, wrap_limit);
        if (line_tops.empty() || line_tops.back() != d.y) {
            line_tops.push_back(d.y);
            if (i > 0 && drawn[i - 1].twice) {
                // A wrap: the previous character's end reached the limit.
                EXPECT_EQ(d.x, 0);
                ASSERT_TRUE(width.count(drawn[i - 1].s));
                EXPECT_GE(drawn[i - 1].x + width[drawn[i - 1].s], wrap_limit);
            }
        }
    }
    EXPECT_TRUE(new_page_seen);
    const std::vector<std::int64_t> first_page(
        line_tops.begin(), line_tops.begin() + std::min<std::size_t>(7, line_tops.size()));
    EXPECT_EQ(first_page, (std::vector<std::int64_t>{0, 75, 150, 225, 300, 375, 0}));
    for (std::int64_t top : line_tops) EXPECT_LT(top, 405);
}

TEST(ScreensTyping, MinuteWithoutAKeyRunsTheSaverThenTheLastCharacterStandsAlone) {
    const auto run =
        run_sim(R"(
6000  key Space
8000  key A
9000  key A          # two A's: the second stands one A's width further on
75000 hold B 300     # ends the saver and is typed
)",
                {"--until", "80000", "--trace-only", "vector,font,fonttext,clear,image"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const auto saved = run.of("image");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].str("op"), "get");
    EXPECT_EQ(saved[1].str("op"), "put");
    // More than 60 s after the last key's cycle began, at the first clock step.
    EXPECT_GT(saved[0].t_ms(), 9000 + 60'000);
    EXPECT_LT(saved[0].t_ms(), 9000 + 61'000);
    EXPECT_GE(saved[1].t_ms(), 75000);
    EXPECT_EQ(saved[1].num("x1"), 0);
    EXPECT_EQ(saved[1].num("y1"), 0);

    const auto fonts = run.between("font", 9000, 80000);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].str("options"), "t'roman'h40w24b");
    EXPECT_LT(fonts[0].t_ms(), saved[0].t_ms());
    EXPECT_EQ(fonts[1].str("options"), "t'roman'h75w48b");

    const auto before = drawn_after(run, 7999);
    ASSERT_GE(before.size(), 2u);
    ASSERT_EQ(before[0].s, "A");
    ASSERT_EQ(before[1].s, "A");
    const auto a_width = before[1].x - before[0].x;

    auto after = drawn_after(run, saved[1].t_ms());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].s, "A");
    EXPECT_FALSE(after[0].twice);
    EXPECT_TRUE(after[0].after_clear);
    EXPECT_EQ(after[0].x, 0);
    EXPECT_EQ(after[0].y, 0);
    EXPECT_EQ(after[1].s, "B");
    EXPECT_TRUE(after[1].twice);
    EXPECT_EQ(after[1].x, a_width);
    EXPECT_EQ(after[1].y, 0);
}

TEST(ScreensTyping, MinuteWithoutAKeyBeforeAnyCharacterLeavesTheScreenEmpty) {
    const auto run = run_sim(R"(
# Space pressed and released within 10 ms: it ends the title, but is up again before the
# typing screen first looks, so no character is typed.
6000  make 39
6010  break B9
70000 hold B 300     # ends the saver and is typed
)",
                             {"--until", "72000", "--trace-only", "vector,fonttext,clear,image"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const double start = typing_start_ms(run);
    ASSERT_GT(start, 0);
    const auto saved = run.of("image");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_GT(saved[0].t_ms(), start + 60'000);
    EXPECT_LT(saved[0].t_ms(), start + 61'000);
    const auto before = drawn_after(run, start);
    ASSERT_FALSE(before.empty());
    EXPECT_GE(before[0].t_ms, saved[0].t_ms()) << "a character was typed before the saver";

    // The name is gone; B stands at the top-left.
    const auto after = drawn_after(run, saved[1].t_ms());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].s, "B");
    EXPECT_TRUE(after[0].twice);
    EXPECT_TRUE(after[0].after_clear);
    EXPECT_EQ(after[0].x, 0);
    EXPECT_EQ(after[0].y, 0);
}

}  // namespace
