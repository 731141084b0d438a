// How often holding the windows asks the X server and repairs.
#include <gtest/gtest.h>

#include "host/desktop/x11/hold_pace.h"

namespace {

using desktop::HoldPace;
using std::chrono::milliseconds;

HoldPace::Clock::time_point at(int ms) {
    return HoldPace::Clock::time_point{} + milliseconds{ms} + std::chrono::hours{1};
}

TEST(DesktopHoldPace, AFullLookOnlyAfterAnEventAFaultOrAWhile) {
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
    const int quick = static_cast<int>(HoldPace::kQuickRepairs);
    int tries = 0;
    int looks = 0;
    // Another client undoes every repair 50 ms after it, for three seconds; our own repair's
    // event brings a look that finds the window held in between.
    for (int t = 0; t < 3000; t += 50) {
        pace.taken();
        bool made = false;
        if (pace.full_look_due(at(t))) {
            ++looks;
            pace.full_look(at(t));
            made = pace.may_repair(at(t));
            if (made) ++tries;
            pace.looked(false, /*needed_repair=*/true, at(t));
        }
        if (!made) continue;
        pace.taken();
        if (pace.full_look_due(at(t + 10))) {
            pace.full_look(at(t + 10));
            pace.looked(/*held=*/true, false, at(t + 10));
        }
    }
    // At once up to 350 ms, then at 1.35 s and 2.35 s.
    EXPECT_TRUE(pace.backing_off());
    EXPECT_EQ(tries, quick + 2);
    EXPECT_LE(looks, quick + 3 * 4) << "a full look at most four times a second meanwhile";
    EXPECT_FALSE(pace.may_repair(at(3000)));
    EXPECT_TRUE(pace.may_repair(at(3350)));

    // It gives up: a look a second after the last repair finds everything held, and a
    // repair is at once again.
    pace.looked(true, false, at(3400));
    EXPECT_FALSE(pace.backing_off());
    EXPECT_TRUE(pace.may_repair(at(3401)));
}

TEST(DesktopHoldPace, RepairsOfRoutesTakenOneAfterAnotherAreNotHeldBack) {
    HoldPace pace;
    // A route every 300 ms, each needing two rounds 100 ms apart, for ten seconds.
    for (int t = 0; t < 10000; t += 300) {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(pace.may_repair(at(t + 100 * round))) << "at " << t;
            pace.looked(false, true, at(t + 100 * round));
        }
        pace.looked(true, false, at(t + 200));
    }
    EXPECT_FALSE(pace.backing_off());
}

}  // namespace
