// Which displays get a window when displays come, go and change.
#include <gtest/gtest.h>

#include <vector>

#include "host/desktop/layout.h"

namespace {

using desktop::Rect;

constexpr Rect kLeft{0, 0, 1024, 768};
constexpr Rect kRight{1024, 0, 1024, 768};
// Same corner as kRight but another size. Rectangles are matched as a whole, so this mode change
// closes the old window and opens a new one.
constexpr Rect kRightLarger{1024, 0, 1280, 1024};

// The numbers in open index displays, and those in close index windows. With one display replaced
// by another both are 0, yet they mean different rectangles.
struct Case {
    const char* what;
    std::vector<Rect> windows;
    std::vector<Rect> displays;
    std::vector<std::size_t> open;
    std::vector<std::size_t> close;
};

TEST(DesktopOutputs, EveryDisplayHasOneWindowAndWindowsOfDisplaysGoneClose) {
    // Equal rectangles count as one display, so two mirrored monitors open a single window, for
    // the first of them. An empty display list closes nothing.
    const std::vector<Case> cases = {
        {"nothing changed", {kLeft, kRight}, {kLeft, kRight}, {}, {}},
        {"a monitor plugged in", {kLeft}, {kLeft, kRight}, {1}, {}},
        {"a monitor unplugged", {kLeft, kRight}, {kLeft}, {}, {1}},
        {"the first monitor unplugged", {kLeft, kRight}, {kRight}, {}, {0}},
        {"a monitor given another mode", {kLeft, kRight}, {kLeft, kRightLarger}, {1}, {1}},
        {"the displays listed in another order", {kLeft, kRight}, {kRight, kLeft}, {}, {}},
        {"a mirrored monitor shares its window", {kLeft}, {kLeft, kLeft}, {}, {}},
        {"two mirrored monitors plugged in", {}, {kLeft, kLeft}, {0}, {}},
        {"no display for a moment: nothing closes", {kLeft, kRight}, {}, {}, {}},
        {"one display replaced by another", {kLeft}, {kRight}, {0}, {0}},
    };
    for (const Case& c : cases) {
        const auto plan = desktop::plan_outputs(c.windows, c.displays);
        EXPECT_EQ(plan.open, c.open) << c.what;
        EXPECT_EQ(plan.close, c.close) << c.what;
    }
}

}  // namespace
