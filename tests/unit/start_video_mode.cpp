// Choosing the graphics mode on each kind of adapter, and the end where there is none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup_state.h"
#include "start/video_mode.h"
#include "start_support.h"

namespace {

using display_test::SetupMachine;

// One machine to start and what must be recorded after choose_video_mode(). video_mode and
// info_mode are kept apart because they can differ: the row that starts in mode 19 expects 18 in
// the first and 19 in the second.
struct Adapter {
    const char* what;
    pc::AdapterKind kind;
    int start_mode;
    int video_mode;  // startup_state.video_mode afterwards
    int info_mode;   // video_info.mode afterwards
    int x_pixels;
    int y_pixels;
    int colours;
    std::vector<int> tried;  // the modes asked for, in order
    bool cleared;
};

// Each non-empty `tried` list counts down from 18 and stops at the first mode that sets, so its
// last entry equals info_mode: 18, 17, 16 for the ega. A start in mode 18 or 19 is kept, with no
// mode asked for and no clearing.
const Adapter ADAPTERS[] = {
    {"vga", pc::AdapterKind::vga, 3, 18, 18, 640, 480, 16, {18}, true},
    {"ega", pc::AdapterKind::ega, 3, 16, 16, 640, 350, 16, {18, 17, 16}, true},
    {"ega with 64 KB", pc::AdapterKind::ega64, 3, 16, 16, 640, 350, 4, {18, 17, 16}, true},
    {"cga",
     pc::AdapterKind::cga,
     3,
     6,
     6,
     640,
     200,
     2,
     {18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6},
     true},
    {"hercules with its driver",
     pc::AdapterKind::hercules,
     7,
     8,
     8,
     720,
     348,
     2,
     {18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8},
     true},
    {"already in mode 18", pc::AdapterKind::vga, 18, 18, 18, 640, 480, 16, {}, false},
    {"already in mode 19", pc::AdapterKind::vga, 19, 18, 19, 320, 200, 256, {}, false},
};

class ChooseVideoMode : public testing::TestWithParam<Adapter> {};

TEST_P(ChooseVideoMode, TakesTheBestModeTheAdapterAccepts) {
    const Adapter& a = GetParam();
    pc::MachineConfig c;
    c.adapter = a.kind;
    c.start_mode = a.start_mode;
    // The constructor resets the global startup_state, so no value left by an earlier row can
    // satisfy the checks below.
    SetupMachine sm(c);
    sm.tm.trace_on();
    // -1 is expected wherever a graphics mode is found; the failure test below expects 1 from the
    // same call.
    EXPECT_EQ(sm.tm.run([] { choose_video_mode(); }), -1);
    const StartupState& ss = startup_state;
    EXPECT_EQ(ss.video_mode, a.video_mode);
    EXPECT_EQ(ss.video_info.mode, a.info_mode);
    EXPECT_EQ(ss.video_info.x_pixels, a.x_pixels);
    EXPECT_EQ(ss.video_info.y_pixels, a.y_pixels);
    EXPECT_EQ(ss.video_info.colours, a.colours);
    const auto all = app_test::events(sm.tm.trace_lines());
    std::vector<int> tried;
    for (const auto& e : app_test::only(all, {"mode"}))
        tried.push_back(static_cast<int>(e.num("mode")));
    EXPECT_EQ(tried, a.tried);
    EXPECT_EQ(app_test::only(all, {"clear"}).size(), a.cleared ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, ChooseVideoMode, testing::ValuesIn(ADAPTERS),
                         [](const testing::TestParamInfo<Adapter>& info) {
                             // googletest takes only letters, digits and underscores in a name, so
                             // "ega with 64 KB" becomes "ega_with_64_KB". Two rows must not come
                             // out the same.
                             std::string name;
                             for (const char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(ChooseVideoModeFailure, NoGraphicsModeEndsAfterAKey) {
    const struct {
        const char* what;
        pc::AdapterKind kind;
        int start_mode;
        int last_tried;
    } cases[] = {
        {"monochrome", pc::AdapterKind::mono, 7, 7},
        {"hercules without its driver", pc::AdapterKind::hercules_nodriver, 7, 7},
        {"no adapter the library drives", pc::AdapterKind::none, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc::MachineConfig config;
        config.adapter = c.kind;
        config.start_mode = c.start_mode;
        SetupMachine sm(config, 60'000);
        // The key comes five seconds in, so a run that ends at 5000 ms or later has waited for it;
        // the machine's own limit is 60 seconds.
        sm.script("5000 key Space");
        sm.tm.trace_on();
        EXPECT_EQ(sm.tm.run([] { choose_video_mode(); }), 1);
        EXPECT_GE(sm.tm.now_ms(), 5000);
        const auto all = app_test::events(sm.tm.trace_lines());
        const auto modes = app_test::only(all, {"mode"});
        // This must stop the test, because the index modes.size() - 2 below would wrap round with
        // fewer than two entries.
        ASSERT_GE(modes.size(), 2u);
        // The search stops at the first mode that sets; then the start-up mode comes back.
        EXPECT_EQ(modes[modes.size() - 2].num("mode"), c.last_tried);
        // Asking for mode -1 brings the start-up mode back. With no adapter the search itself also
        // ends on -1, so there the last two requests are equal.
        EXPECT_EQ(modes.back().num("mode"), -1);
        std::vector<std::string> texts;
        for (const auto& e : app_test::only(all, {"text"})) texts.push_back(e.str("s"));
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "\n\n Unable to set an appropriate video mode.",
                             "\n This software requires a graphics display system to operate.",
                             "\n If this is a Hercules monitor, run MSHERC before running JOX."}));
        const auto dos = app_test::only(all, {"dos"});
        ASSERT_FALSE(dos.empty());
        // The last DOS call is the wait for the key, after the three texts.
        EXPECT_EQ(dos.back().str("fn"), "console_read");
    }
}

}  // namespace
