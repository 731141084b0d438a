// How often holding the windows asks the X server and repairs.
#include <gtest/gtest.h>

#include "host/desktop/x11/hold_pace.h"

namespace {

using desktop::HoldPace;
using std::chrono::milliseconds;

HoldPace::Clock::time_point at(int ms) {
    return HoldPace::Clock::time_point{} + milliseconds{ms} + std::chrono::hours{1};
}

TEST(DesktopHoldPace, AFullLookOnlyAfterAnEventAFaultOrTwoSeconds) {
    HoldPace pace;
    EXPECT_TRUE(pace.full_look_due(at(0))) << "the first look";
    pace.full_look(at(0));
    pace.looked(/*held=*/true, /*needed_repair=*/false, at(0));
    const int every = static_cast<int>(HoldPace::kFullLookEvery.count());
    EXPECT_FALSE(pace.full_look_due(at(500)));
    EXPECT_FALSE(pace.full_look_due(at(every - 1)));
    EXPECT_TRUE(pace.full_look_due(at(every))) << "the look that catches what no event says";

    pace.full_look(at(every));
    pace.looked(true, false, at(every));
    pace.taken();
    EXPECT_TRUE(pace.full_look_due(at(every + 100))) << "an event: at once";
    pace.full_look(at(every + 100));
    pace.looked(/*held=*/false, /*needed_repair=*/false, at(every + 100));
    EXPECT_TRUE(pace.full_look_due(at(every + 200))) << "a grab missing: looked at again";
}

TEST(DesktopHoldPace, RepairsBackOffToOneASecondWhileUndoneAndComeBackOnceHeld) {
    HoldPace pace;
    int tries = 0;
    int looks = 0;
    // A manager that undoes every repair at once, its events asking for a look every 50 ms,
    // for three seconds.
    for (int t = 0; t < 3000; t += 50) {
        pace.taken();
        if (!pace.full_look_due(at(t))) continue;
        ++looks;
        pace.full_look(at(t));
        if (pace.may_repair(at(t))) ++tries;
        pace.looked(false, /*needed_repair=*/true, at(t));
    }
    // Five at once (0 to 200 ms), then at 1.2 s and 2.2 s; looks every 250 ms meanwhile.
    EXPECT_EQ(tries, HoldPace::kQuickRepairs + 2);
    EXPECT_EQ(looks, HoldPace::kQuickRepairs + 11);
    EXPECT_FALSE(pace.may_repair(at(3000)));
    EXPECT_TRUE(pace.may_repair(at(3200)));

    // It gives up; a look finds everything held: repairs are at once again.
    pace.looked(true, false, at(3400));
    for (int i = 0; i < HoldPace::kQuickRepairs; ++i) {
        EXPECT_TRUE(pace.may_repair(at(3500 + i))) << "quick repair " << i;
        pace.looked(false, true, at(3500 + i));
    }
    EXPECT_FALSE(pace.may_repair(at(3600)));
}

}  // namespace
