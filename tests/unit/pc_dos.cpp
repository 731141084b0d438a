// DOS services: the tick-stepped clock, date and calendar time, environment, memory, exit.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "pc/seam.h"
#include "support/test_machine.h"

namespace {

using test::TestMachine;

// Each test hands a lambda to a TestMachine, which runs it as the program on a virtual clock that
// moves as the program calls into the machine, so timings are exact and do not depend on the host.
// Settings go into a MachineConfig before the machine is built, and tracing is switched on before
// run. Checks inside the lambda look at what the program sees, while those after run look at
// collected values, the exit code or the trace lines.
constexpr std::int64_t kMs = 1'000'000;
// One tick in ns, as a double: 65536 / 1193180 s.
constexpr double kTick_ns = 65536.0 / 1193180.0 * 1e9;

std::int64_t now_ns() {
    return pc::Machine::current().now_ns();
}

// Counts from midnight, so 10:00:00.00 gives 3,600,000. The date is not included, so the value
// drops back at midnight.
int centis_of(const pc::dos::Time& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

TEST(PcDos, TimeStartsAtTheConfiguredClockAndStepsOneTickAtATime) {
    TestMachine tm;
    std::vector<std::pair<std::int64_t, int>> changes;  // (virtual ns, centiseconds)
    tm.run([&] {
        pc::dos::Time first = pc::dos::get_time();
        EXPECT_EQ(first.hour, 10);
        EXPECT_EQ(first.minute, 0);
        EXPECT_EQ(first.second, 0);
        EXPECT_EQ(first.hundredths, 0);
        int last = centis_of(first);
        while (now_ns() < 1100 * kMs) {
            // Stamped before the read, because get_time itself advances the virtual clock.
            std::int64_t t = now_ns();
            int c = centis_of(pc::dos::get_time());
            if (c != last) changes.push_back({t, c});
            last = c;
        }
    });
    // Tick 20 falls at 1098.5 ms, which leaves time for one more read before the loop ends at 1100
    // ms. Tick 21 would fall at 1153.4 ms.
    ASSERT_EQ(changes.size(), 20u);  // 1.1 s / 54.9 ms
    int previous = 10 * 3600 * 100;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        int step = changes[i].second - previous;
        // A tick is 5.49 hundredths and the clock shows whole ones: 5.49, 10.98 and 16.47 read as
        // 5, 10 and 16, so the steps are 5, 5 and 6.
        EXPECT_TRUE(step == 5 || step == 6) << "step " << step << " at change " << i;
        previous = changes[i].second;
        // The change is seen by the first read after the tick (reads are 0.87 ms apart).
        double tick_at = static_cast<double>(i + 1) * kTick_ns;
        EXPECT_GE(static_cast<double>(changes[i].first), tick_at);
        EXPECT_LT(static_cast<double>(changes[i].first), tick_at + 0.9 * kMs);
    }
}

// The wait is one single call with interrupts off, so the clock has to catch up on 18 ticks at
// once: 18 * 54.925 ms = 988.7 ms, cut to 98 hundredths.
TEST(PcDos, TicksAreNotLostWhileInterruptsAreOff) {
    TestMachine tm;
    tm.run([] {
        pc::disable_interrupts();
        pc::count_passes(250'000);  // 1 s
        pc::dos::Time t = pc::dos::get_time();
        EXPECT_EQ(t.second, 0);
        EXPECT_EQ(t.hundredths, 98);  // tick 18 at 988.7 ms
    });
}

TEST(PcDos, CalibrationLoopCountsAboutTwentyThreeHundredReads) {
    TestMachine tm;
    int count = 0;
    tm.run([&] {
        auto clock_ms = [] {
            pc::dos::Time t = pc::dos::get_time();
            return (((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths) * 10;
        };
        // The clock moves in ticks, so the loop ends at the first tick showing 2000 ms or more.
        // Tick 36 shows 1970 and tick 37 shows 2030, so it runs for about 2032 ms, or some 2336
        // reads of 0.87 ms.
        int end = clock_ms() + 2000;
        while (clock_ms() < end) ++count;
    });
    EXPECT_GE(count, 2250);
    EXPECT_LE(count, 2370);
}

TEST(PcDos, MidnightMovesTheDateOnAndTheCalendarTimeFollows) {
    pc::MachineConfig config;
    config.start_calendar_s = pc::days_from_date(2026, 12, 31) * 86400 + 86399;  // 23:59:59
    TestMachine tm(config);
    tm.run([&] {
        EXPECT_EQ(pc::dos::calendar_time(), config.start_calendar_s);
        pc::dos::Date d = pc::dos::get_date();
        EXPECT_EQ(d.year, 2026);
        EXPECT_EQ(d.month, 12);
        EXPECT_EQ(d.day, 31);
        EXPECT_EQ(d.weekday, 4);    // a Thursday
        // Two seconds hold 36 whole ticks, 1.977 s, so the clock shows 00:00:00.97 and not
        // 00:00:01. That is why the second is still 0 and calendar_time has gained just 1.
        pc::count_passes(500'000);  // 2 s
        pc::dos::Time t = pc::dos::get_time();
        EXPECT_EQ(t.hour, 0);
        EXPECT_EQ(t.minute, 0);
        EXPECT_EQ(t.second, 0);
        d = pc::dos::get_date();
        EXPECT_EQ(d.year, 2027);
        EXPECT_EQ(d.month, 1);
        EXPECT_EQ(d.day, 1);
        EXPECT_EQ(d.weekday, 5);
        EXPECT_EQ(pc::dos::calendar_time(), config.start_calendar_s + 1);
    });
}

// Checks both directions between a date and its day number, counted from 1970-01-01 as day 0.
// Weekdays count from Sunday as 0. Negative days need care with the remainder: for 1900-01-01, (4
// - 25567) % 7 is -6 in C++, and adding 7 gives 1, a Monday.
TEST(PcDos, CivilDates) {
    struct Case {
        int year, month, day, weekday;
        std::int64_t days;
    };
    const Case cases[] = {
        {1970, 1, 1, 4, 0},      {1969, 12, 31, 3, -1},  {2000, 2, 29, 2, 11016},
        {2000, 3, 1, 3, 11017},  {2026, 1, 1, 4, 20454}, {2100, 3, 1, 1, 47541},
        {1900, 1, 1, 1, -25567},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::days_from_date(c.year, c.month, c.day), c.days) << c.year;
        pc::dos::Date d = pc::date_from_days(c.days);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.weekday, c.weekday) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(PcDos, AllocatorKeepsToItsCeilingInParagraphs) {
    pc::MachineConfig config;
    config.memory_kb = 1;  // 64 paragraphs
    TestMachine tm(config);
    tm.trace_on();
    tm.run([] {
        auto a = pc::dos::allocate(1000);  // 63 paragraphs
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->bytes.size(), 1000u);
        auto b = pc::dos::allocate(16);  // the last one
        ASSERT_TRUE(b.has_value());
        // 63 + 1 paragraphs use up all 64, so even one byte, which needs a whole paragraph, is
        // refused.
        EXPECT_FALSE(pc::dos::allocate(1).has_value());
        pc::dos::free(*a);
        EXPECT_TRUE(a->bytes.empty());
        pc::dos::free(*a);  // freeing twice gives nothing back twice
        // 1008 bytes are exactly 63 paragraphs, what the first free gave back while b still holds
        // its one. Had the second free counted too, the one-byte request after this would succeed.
        auto c = pc::dos::allocate(1008);
        EXPECT_TRUE(c.has_value());
        EXPECT_FALSE(pc::dos::allocate(1).has_value());
        // Rounding up in 32 bits would wrap here: 0xFFFFFFFF + 15 becomes 14, which is zero
        // paragraphs and would seem to fit.
        EXPECT_FALSE(pc::dos::allocate(0xFFFFFFFFu).has_value());
    });
    std::vector<std::string> lines = tm.trace_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("fn":"alloc","bytes":1000,"ok":true)"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("fn":"alloc","bytes":1,"ok":false)"), std::string::npos);
}

TEST(PcDos, EnvironmentShowsFontAndProgramListsOnDriveC) {
    pc::MachineConfig config;
    config.host_cwd = "/home/ann";
    config.environment = {"HOME=/home/ann", "PATH=/usr/bin::/bin:tools", "JOX=/opt/jox/fonts",
                          "NOEQUALS", "EMPTY="};
    TestMachine tm(config);
    tm.trace_on();
    tm.run([] {
        // The empty item between the two colons is dropped, and the relative "tools" is resolved
        // against host_cwd.
        EXPECT_EQ(pc::dos::getenv("PATH"), "C:\\usr\\bin;C:\\bin;C:\\home\\ann\\tools");
        EXPECT_EQ(pc::dos::getenv("JOX"), "C:\\opt\\jox\\fonts");
        EXPECT_EQ(pc::dos::getenv("HOME"), "/home/ann");
        EXPECT_EQ(pc::dos::getenv("EMPTY"), "");
        // An entry without an equals sign counts as not set, unlike "EMPTY=", which is set to an
        // empty string.
        EXPECT_FALSE(pc::dos::getenv("NOEQUALS").has_value());
        EXPECT_FALSE(pc::dos::getenv("jox").has_value());
        EXPECT_EQ(pc::dos::current_directory(), "C:\\home\\ann");
    });
    std::vector<std::string> lines = tm.trace_lines();
    // Six getenv calls and one current_directory call leave one line each, in call order, so the
    // indices below follow the calls above.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find(R"("fn":"getenv","name":"JOX","value":"C:\\opt\\jox\\fonts")"),
              std::string::npos);
    EXPECT_NE(lines[5].find(R"("fn":"getenv","name":"jox","value":null)"), std::string::npos);
    EXPECT_NE(lines[6].find(R"("fn":"cwd","value":"C:\\home\\ann")"), std::string::npos);
}

TEST(PcDos, ExitUnwindsWithItsCodeAndIsTraced) {
    TestMachine tm;
    tm.trace_on();
    // The exit call ends the lambda, and its code comes back as the result of run.
    int code = tm.run([] { pc::dos::exit(3); });
    EXPECT_EQ(code, 3);
    std::vector<std::string> lines = tm.trace_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"({"t":0,"ev":"exit","code":3})");
}

}  // namespace
