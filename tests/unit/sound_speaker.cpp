// The speaker primitives: the exact port traffic of tone, sweep and click, the waits they
// count, and what timer channel 2 ends up holding.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "sound/speaker.h"
#include "sound_support.h"

namespace {

using sound_test::ops;
using sound_test::SoundMachine;
using Ops = std::vector<std::string>;

// Runs `body` on a fresh machine whose port 61h starts at `port61`, and returns the
// traffic that body made.
template <typename F>
Ops traffic(F body, std::uint8_t port61 = 0x00, std::uint16_t base = sound_test::kBase) {
    SoundMachine sm;
    fill_delay_table(base);
    Ops result;
    sm.tm.run([&] {
        pc::outp(0x61, port61);
        sm.tm.trace_on();
        body();
        result = ops(sm.tm.trace_lines());
    });
    return result;
}

std::vector<std::uint32_t> reloads(const std::vector<pc::SpeakerEvent>& events) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i == 0 || events[i].reload != events[i - 1].reload) out.push_back(events[i].reload);
    }
    return out;
}

TEST(Tone, ProgramsCounterTwoThenGatesTheSpeaker) {
    EXPECT_EQ(traffic([] { tone(440); }, 0x8C),
              (Ops{"out 43 B6", "out 42 97", "out 42 0A", "in 61 8C", "out 61 8F"}));
}

TEST(Tone, ZeroClearsOnlyTheSpeakerBits) {
    EXPECT_EQ(traffic([] { tone(0); }, 0xAF), (Ops{"in 61 AF", "out 61 AC"}));

    // Counter 2 keeps its divisor: the next gate-on sounds the old pitch.
    SoundMachine sm;
    sm.tm.run([&] {
        tone(440);
        tone(0);
        pc::outp(0x61, pc::inp(0x61) | 0x03);
    });
    std::vector<pc::SpeakerEvent> events = sm.machine().take_speaker_events();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().gate);
    EXPECT_EQ(events.back().reload, 2711u);
}

struct DivisorCase {
    std::uint16_t frequency;
    const char* low;
    const char* high;
};

// 1 to 18 Hz would need more than 16 bits: they get the counter's largest divisor.
const DivisorCase DIVISORS[] = {
    {1, "FF", "FF"},   {18, "FF", "FF"},    {19, "4E", "F5"},    {440, "97", "0A"},
    {330, "1F", "0E"}, {20000, "3B", "00"}, {65535, "12", "00"},
};

TEST(Tone, DivisorBytes) {
    for (const DivisorCase& c : DIVISORS) {
        Ops got = traffic([&] { tone(c.frequency); });
        ASSERT_EQ(got.size(), 5u) << c.frequency;
        EXPECT_EQ(got[1], std::string("out 42 ") + c.low) << c.frequency;
        EXPECT_EQ(got[2], std::string("out 42 ") + c.high) << c.frequency;
    }
}

// The toggles of a sweep: each "out 61" between the first read and the closing read,
// with the wait that follows it.
struct SweepShape {
    std::vector<std::int64_t> waits;
    bool alternates = true;
    Ops head;
    Ops tail;
};

SweepShape shape(const Ops& got) {
    // cli, in 61, then (out 61, wait p) per toggle, then in 61, wait tail, out 61, sti
    SweepShape s;
    if (got.size() < 6) return s;
    s.head.assign(got.begin(), got.begin() + 2);
    s.tail.assign(got.end() - 4, got.end());
    std::string previous;
    for (std::size_t i = 2; i + 1 < got.size() - 4; i += 2) {
        if (got[i].rfind("out 61", 0) != 0 || got[i + 1].rfind("wait ", 0) != 0) {
            s.alternates = false;
            continue;
        }
        if (got[i] == previous) s.alternates = false;
        previous = got[i];
        s.waits.push_back(std::stoll(got[i + 1].substr(5)));
    }
    return s;
}

struct SweepCase {
    std::uint16_t from, to, cycles, base;
    std::uint16_t start, target;  // the scaled period values
};

const SweepCase SWEEPS[] = {
    {200, 3, 1, 2300, 200, 3},  // a matched letter: rising
    {200, 3, 2, 2300, 200, 3},
    {25, 100, 5, 2300, 25, 100},  // the warble: falling, then rising
    {100, 25, 5, 2300, 100, 25},
    {25, 100, 5, 4600, 50, 200},  // a machine twice as fast scales the periods
    {200, 3, 1, 1000, 86, 1},     // 3 x 0.43 truncates to 1
};

TEST(Sweep, TogglesTheDataBitThroughEveryPeriodButTheTarget) {
    for (const SweepCase& c : SWEEPS) {
        Ops got = traffic([&] { sweep(c.from, c.to, c.cycles); }, 0x00, c.base);
        SweepShape s = shape(got);
        std::vector<std::int64_t> expected;
        for (int p = c.start; p != c.target; p += (p < c.target ? 1 : -1)) {
            for (int k = 0; k < c.cycles; ++k) expected.push_back(p);
        }
        SCOPED_TRACE(std::to_string(c.from) + "," + std::to_string(c.to) + "," +
                     std::to_string(c.cycles) + " at base " + std::to_string(c.base));
        EXPECT_EQ(s.waits, expected);
        EXPECT_TRUE(s.alternates);
        EXPECT_EQ(s.head, (Ops{"cli", "in 61 00"}));
        std::uint16_t tail = delay_table.sweep_tail;
        EXPECT_EQ(s.tail, (Ops{"in 61 " + std::string(expected.size() % 2 ? "02" : "00"),
                               "wait " + std::to_string(tail), "out 61 00", "sti"}));
    }
}

TEST(Sweep, MatchedLetterCountsAsStated) {
    Ops got = traffic([] { sweep(200, 3, 1); });
    SweepShape s = shape(got);
    EXPECT_EQ(s.waits.size(), 197u);
    EXPECT_EQ(std::accumulate(s.waits.begin(), s.waits.end(), std::int64_t{0}), 20094);
    Ops warble = traffic([] { sweep(25, 100, 5); });
    EXPECT_EQ(shape(warble).waits.size(), 375u);
}

TEST(Sweep, SilentCases) {
    // Equal ends, ends that scale to the same value, and no toggles asked for: only the
    // tail wait and the speaker switched off.
    struct Silent {
        const char* what;
        std::uint16_t from, to, cycles, base;
    };
    const Silent cases[] = {
        {"equal ends", 50, 50, 3, 2300},
        {"both scale to 1", 200, 3, 1, 1},
        {"no cycles", 200, 3, 0, 2300},
    };
    for (const Silent& c : cases) {
        Ops got = traffic([&] { sweep(c.from, c.to, c.cycles); }, 0x8D, c.base);
        EXPECT_EQ(got, (Ops{"cli", "in 61 8D", "in 61 8D",
                            "wait " + std::to_string(delay_table.sweep_tail), "out 61 8C", "sti"}))
            << c.what;
    }
}

TEST(Sweep, StopsAToneThatWasSounding) {
    Ops got = traffic([] {
        tone(440);
        sweep(30, 28, 1);
    });
    EXPECT_EQ(got.back(), "sti");
    EXPECT_EQ(got[got.size() - 2], "out 61 00");
    // The toggles keep bit 0 as it was read: the tone's gate stays on during the sweep.
    EXPECT_NE(std::find(got.begin(), got.end(), "out 61 01"), got.end());
}

TEST(Click, WritesSingleBytesDownToOne) {
    Ops got = traffic([] { click(); }, 0x80);
    Ops expected{"cli", "in 61 80", "out 61 83"};
    for (int v = 25; v >= 1; --v) {
        expected.push_back("out 42 " + sound_test::hex2(v));
        expected.push_back("wait 3450");
    }
    expected.insert(expected.end(), {"wait 10", "in 61 83", "out 61 80", "sti"});
    EXPECT_EQ(got, expected);
}

TEST(Click, PairsTheBytesIntoRisingReloads) {
    SoundMachine sm;
    std::vector<pc::SpeakerEvent> first, second;
    sm.tm.run([&] {
        tone(440);
        tone(0);
        (void)sm.machine().take_speaker_events();
        click();
        first = sm.machine().take_speaker_events();
        click();
        second = sm.machine().take_speaker_events();
    });
    // After a note: 12 steps from 1819h to 0203h, the last byte left unpaired.
    std::vector<std::uint32_t> expected_first{2711};
    for (int hi = 24; hi >= 2; hi -= 2) expected_first.push_back((hi << 8) | (hi + 1));
    EXPECT_EQ(reloads(first), expected_first);
    // The next click completes that byte first: 1901h, then 1718h ... 0102h, 13 steps.
    std::vector<std::uint32_t> expected_second{0x0203, 0x1901};
    for (int hi = 23; hi >= 1; hi -= 2) expected_second.push_back((hi << 8) | (hi + 1));
    EXPECT_EQ(reloads(second), expected_second);
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(second.back().gate);
    EXPECT_FALSE(second.back().data);
}

}  // namespace
