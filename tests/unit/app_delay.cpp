// Delay calibration: the counts derived from the base, and the measuring loop on the
// machine's clock.
#include <gtest/gtest.h>

#include <vector>

#include "app/common.h"
#include "app/delay.h"
#include "app_support.h"

namespace {

struct Row {
    std::uint16_t count;  // what the calibration measured
    std::uint16_t base;
    std::uint16_t click_delay;
    std::uint16_t long_pause;
    std::uint16_t sweep_tail;
    std::uint16_t short_delay;
    float sweep_scale;
};

const Row ROWS[] = {
    {0, 1, 1, 2, 1, 1, 1.0f / 2300.0f},
    {1, 1, 1, 2, 1, 1, 1.0f / 2300.0f},
    {9, 9, 13, 18, 1, 1, 9.0f / 2300.0f},
    {99, 99, 148, 198, 9, 1, 99.0f / 2300.0f},
    {100, 100, 150, 200, 10, 1, 100.0f / 2300.0f},
    {299, 299, 448, 598, 29, 1, 299.0f / 2300.0f},
    {300, 300, 450, 600, 30, 2, 300.0f / 2300.0f},
    {1000, 1000, 1500, 2000, 100, 5, 1000.0f / 2300.0f},
    {2300, 2300, 3450, 4600, 230, 12, 1.0f},
    {7999, 7999, 11998, 15998, 799, 40, 7999.0f / 2300.0f},
    {8000, 8000, 12000, 16000, 800, 10, 8000.0f / 2300.0f},
    {20000, 20000, 30000, 40000, 2000, 25, 20000.0f / 2300.0f},
    // The last base whose counts all fit 16 bits, and what a faster machine is taken as.
    {32767, 32767, 49150, 65534, 3276, 41, 32767.0f / 2300.0f},
    {40000, 32767, 49150, 65534, 3276, 41, 32767.0f / 2300.0f},
    {65535, 32767, 49150, 65534, 3276, 41, 32767.0f / 2300.0f},
};

TEST(DelayTable, FieldsFollowFromTheBase) {
    for (const Row& r : ROWS) {
        SCOPED_TRACE(testing::Message() << "count " << r.count);
        delay_table = DelayTable{};
        fill_delay_table(r.count);
        EXPECT_EQ(delay_table.base, r.base);
        EXPECT_EQ(delay_table.click_delay, r.click_delay);
        EXPECT_EQ(delay_table.long_pause, r.long_pause);
        EXPECT_EQ(delay_table.sweep_tail, r.sweep_tail);
        EXPECT_EQ(delay_table.short_delay, r.short_delay);
        EXPECT_FLOAT_EQ(delay_table.sweep_scale, r.sweep_scale);
    }
}

TEST(DelayTable, ScaleIsExactlyOneAt2300) {
    fill_delay_table(2300);
    EXPECT_EQ(delay_table.sweep_scale, 1.0f);
}

TEST(CalibrateDelay, NoDurationReturnsAtTheFirstReading) {
    for (const std::int32_t duration_ms : {0, -1, -2000, INT32_MIN}) {
        app_test::ProgramMachine pm;
        std::uint16_t count = 1;
        pm.tm.trace_on();
        pm.tm.run([&] { count = calibrate_delay(duration_ms); });
        EXPECT_EQ(count, 0) << duration_ms;
        // Two readings: the one that fixes the end, and the one that reaches it.
        EXPECT_EQ(app_test::only(app_test::events(pm.tm.trace_lines()), {"dos"}).size(), 2u)
            << duration_ms;
    }
}

TEST(CalibrateDelay, TwoSecondsOnThisMachineCountAbout2300AndEndAtATick) {
    app_test::ProgramMachine pm;
    std::uint16_t count = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    pm.tm.run([&] {
        start = clock_ms();
        count = calibrate_delay(CALIBRATION_MS);
        end = clock_ms();
    });
    // One time-of-day call costs 0.87 ms; the loop ends at the first tick at or after the
    // end time, at most one tick (about 55 ms) later.
    EXPECT_GE(count, 2000 / 0.87 - 2);
    EXPECT_LE(count, 2055 / 0.87 + 2);
    EXPECT_GE(end - start, CALIBRATION_MS);
    EXPECT_LT(end - start, CALIBRATION_MS + 60);
}

TEST(InitDelayTable, FillsEveryFieldFromOneCalibration) {
    app_test::ProgramMachine pm;
    pm.tm.run([] { init_delay_table(); });
    const DelayTable d = delay_table;
    EXPECT_GT(d.base, 2200);
    EXPECT_LT(d.base, 2400);
    EXPECT_EQ(d.click_delay, d.base * 3 / 2);
    EXPECT_EQ(d.long_pause, d.base * 2);
    EXPECT_EQ(d.sweep_tail, d.base / 10);
    EXPECT_EQ(d.short_delay, (d.base + 100) / 200);
    EXPECT_FLOAT_EQ(d.sweep_scale, static_cast<float>(d.base / 2300.0));
    EXPECT_GE(pm.tm.now_ms(), CALIBRATION_MS);
}

}  // namespace
