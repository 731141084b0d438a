// The millisecond clock on the DOS time of day, and the random generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "app/common.h"
#include "app_support.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(ClockMs, StartsAtZeroAndStepsWithTheClockTick) {
    app_test::ProgramMachine pm;
    std::vector<std::pair<std::int64_t, std::int32_t>> readings;  // virtual ms, clock_ms
    pm.tm.run([&] {
        for (int i = 0; i < 400; ++i) {
            readings.emplace_back(pm.tm.machine().now_ns() / kMs, clock_ms());
            pc::count_passes(250);  // 1 ms
        }
    });
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.front().second, 0);
    std::set<std::int32_t> distinct;
    for (const auto& [t_ms, ms] : readings) {
        distinct.insert(ms);
        // Behind virtual time by less than a tick (54.9 ms) and the hundredths cut off.
        EXPECT_LE(ms, t_ms + 1);
        EXPECT_GT(ms, t_ms - 66);
        EXPECT_EQ(ms % 10, 0);
    }
    // 400 readings 1.87 ms apart, about 750 ms: one value per tick, not one per reading.
    EXPECT_GE(distinct.size(), 13u);
    EXPECT_LE(distinct.size(), 15u);
}

TEST(ClockMs, MidnightAddsADay) {
    pc::MachineConfig config;
    config.start_calendar_s = 1767225600 - 1;  // 2025-12-31 23:59:59 UTC
    app_test::ProgramMachine pm(config);
    std::int32_t last = -1;
    bool went_back = false;
    pm.tm.run([&] {
        while (pm.tm.machine().now_ns() < 3000 * kMs) {
            const std::int32_t now = clock_ms();
            went_back = went_back || now < last;
            last = now;
        }
    });
    EXPECT_FALSE(went_back);
    EXPECT_GE(last, 2940);
    EXPECT_LE(last, 3001);
}

TEST(ClockMs, ResetClockStartsAgainFromNow) {
    app_test::ProgramMachine pm;
    std::int32_t before = 0;
    std::int32_t after = 0;
    pm.tm.run([&] {
        clock_ms();
        pc::count_passes(250'000);  // 1 s
        before = clock_ms();
        reset_clock();
        after = clock_ms();
    });
    EXPECT_GE(before, 940);
    EXPECT_EQ(after, 0);
}

std::vector<int> draws(std::uint32_t seed, int n) {
    jox_srand(seed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(jox_rand());
    return out;
}

TEST(JoxRand, FifteenBitValuesCoveringTheRange) {
    const std::vector<int> values = draws(0x1234, 20000);
    int low = 0;
    int high = 0;
    std::set<int> distinct;
    for (const int v : values) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RAND_MAX_VALUE);
        (v < 16384 ? low : high) += 1;
        distinct.insert(v);
    }
    EXPECT_GT(low, 9000);
    EXPECT_GT(high, 9000);
    EXPECT_GT(distinct.size(), 10000u);
    // Small ranges as the screens use them (% 14, % 89) see every value.
    std::set<int> mod14;
    for (const int v : values) mod14.insert(v % 14);
    EXPECT_EQ(mod14.size(), 14u);
}

TEST(JoxRand, TheSeedDecidesTheSequence) {
    EXPECT_EQ(draws(42, 50), draws(42, 50));
    EXPECT_NE(draws(42, 50), draws(43, 50));
    // The host's generator neither feeds nor disturbs ours.
    jox_srand(7);
    const int first = jox_rand();
    jox_srand(7);
    std::srand(99);
    EXPECT_EQ(jox_rand(), first);
}

}  // namespace
