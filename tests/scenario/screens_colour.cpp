// pick_colour on a fresh machine in a 16-colour mode: the colours it never picks, the
// modes it leaves alone, and the draw of 32767 that lands one past the last colour.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "app/common.h"
#include "gfx/gfx.h"
#include "host/headless/run.h"
#include "screens/colour.h"

namespace {

// Runs `body` inside the program's place on a fresh headless machine, in mode 18.
void on_machine(const std::function<void()>& body) {
    headless::Options options;
    options.until_ms = 60'000;
    headless::RunSetup setup;
    setup.entry = [&](std::span<const std::string>) {
        ASSERT_NE(gfx_set_video_mode(18), 0);
        body();
    };
    const auto result = headless::run(options, setup);
    EXPECT_EQ(result.ending, headless::Ending::program_exit) << result.message;
}

// Seeds the generator so that the next draw is 32767.
void seed_for_top_draw() {
    for (std::uint32_t seed = 1;; ++seed) {
        jox_srand(seed);
        if (jox_rand() == RAND_MAX_VALUE) {
            jox_srand(seed);
            return;
        }
    }
}

TEST(ScreensColour, TwoColoursOrFewerReturnTheColourGivenAndSetNothing) {
    on_machine([] {
        for (const int count : {2, 1, 0, -5}) {
            gfx_set_colour(5);
            EXPECT_EQ(pick_colour(7, 3, static_cast<std::int16_t>(count)), 7) << count;
            EXPECT_EQ(gfx_get_colour(), 5) << count;
        }
    });
}

TEST(ScreensColour, SixteenColoursNeverGiveZeroEightOrThePreviousOne) {
    on_machine([] {
        jox_srand(12345);
        std::set<int> seen;
        std::int16_t previous = 0;
        for (int i = 0; i < 3000; ++i) {
            const std::int16_t c = pick_colour(0, previous, 16);
            ASSERT_NE(c, previous);
            ASSERT_NE(c, 0);
            ASSERT_NE(c, 8);
            if (c < 16) {
                ASSERT_EQ(gfx_get_colour(), c);
            }
            seen.insert(c);
            previous = c;
        }
        // Every allowed colour comes up.
        for (int c = 1; c < 16; ++c) {
            if (c != 8) {
                EXPECT_TRUE(seen.count(c)) << c;
            }
        }
    });
}

TEST(ScreensColour, ThreeColoursGiveTheOneOtherAllowedColour) {
    on_machine([] {
        jox_srand(99);
        int top_draws = 0;
        for (int i = 0; i < 500; ++i) {
            for (const int previous : {1, 2}) {
                const int other = previous == 1 ? 2 : 1;
                const std::int16_t c = pick_colour(0, static_cast<std::int16_t>(previous), 3);
                if (c == 3) {
                    // The draw of 32767: one past the last colour, drawn in colour 2.
                    ++top_draws;
                    EXPECT_EQ(gfx_get_colour(), 2);
                } else {
                    EXPECT_EQ(c, other);
                    EXPECT_EQ(gfx_get_colour(), other);
                }
            }
        }
        EXPECT_LT(top_draws, 5);
    });
}

TEST(ScreensColour, TopDrawGivesTheCountAndSetsColourTwo) {
    on_machine([] {
        seed_for_top_draw();
        gfx_set_colour(9);
        EXPECT_EQ(pick_colour(0, 0, 16), 16);
        EXPECT_EQ(gfx_get_colour(), 2);
        // With eight colours the top draw gives 8, which is refused: the next draw decides.
        seed_for_top_draw();
        const std::int16_t c = pick_colour(0, 0, 8);
        EXPECT_GT(c, 0);
        EXPECT_LT(c, 8);
        EXPECT_EQ(gfx_get_colour(), c);
    });
}

}  // namespace
