// The tune player on the virtual clock: the first melody played through tune_tick, and
// the player's single steps at the end mark, at a note's end and with sound off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/speaker.h"
#include "sound_support.h"

namespace {

using sound_test::ops;
using sound_test::SoundMachine;
using Ops = std::vector<std::string>;

constexpr std::int64_t kMs = 1'000'000;
// The DOS clock's tick.
constexpr double kTick_ns = 65536.0 / 1193180.0 * 1e9;

// Word index of the first melody boundary (REST_HZ, 1200).
std::size_t first_boundary() {
    for (std::size_t i = 0; i + 1 < TuneTable.size(); i += 2) {
        if (TuneTable[i] == REST_HZ && TuneTable[i + 1] == 1200) return i;
    }
    return TuneTable.size();
}

// How far past the last clock tick t_ns falls.
double past_tick_ns(std::int64_t t_ns) {
    return std::fmod(static_cast<double>(t_ns), kTick_ns);
}

struct Sounding {
    std::int64_t on_ns;
    std::int64_t off_ns;
    std::uint32_t reload;
};

TEST(TunePlayer, FirstMelodySoundsNinetyPercentOfEachNoteAtClockTicks) {
    SoundMachine sm;
    const std::size_t boundary = first_boundary();
    ASSERT_LT(boundary, TuneTable.size());
    std::vector<pc::SpeakerEvent> events;
    sm.tm.run([&] {
        // A polling loop like the title screen's: a tick, then a millisecond's wait,
        // until the boundary rest has started.
        while (tune_state.index <= boundary) {
            tune_tick();
            pc::count_passes(250);
        }
        events = sm.machine().take_speaker_events();
    });

    std::vector<Sounding> notes;
    bool gate = false;
    for (const pc::SpeakerEvent& e : events) {
        if (e.gate && !gate) notes.push_back({e.t_ns, -1, e.reload});
        if (!e.gate && gate && !notes.empty()) notes.back().off_ns = e.t_ns;
        gate = e.gate;
    }
    const std::size_t count = boundary / 2;
    ASSERT_EQ(notes.size(), count + 1);  // the melody and its closing rest

    for (std::size_t k = 0; k < count; ++k) {
        const std::uint16_t hz = TuneTable[2 * k];
        const double d_ns = TuneTable[2 * k + 1] * 1e6;
        const Sounding& n = notes[k];
        SCOPED_TRACE("note " + std::to_string(k) + ": " + std::to_string(hz) + " Hz, " +
                     std::to_string(TuneTable[2 * k + 1]) + " ms");
        ASSERT_GT(n.off_ns, n.on_ns);
        EXPECT_EQ(n.reload, TIMER_INPUT_HZ / hz);
        // Every change falls just after a clock tick: the player only acts when the
        // clock has moved on.
        EXPECT_LT(past_tick_ns(n.on_ns), 6 * kMs);
        EXPECT_LT(past_tick_ns(n.off_ns), 6 * kMs);
        // The sound stops at the first tick at or after 90% of the note: never before
        // (less the clock's hundredths), and at most a tick after.
        const double on = static_cast<double>(n.off_ns - n.on_ns);
        EXPECT_GE(on, 0.9 * d_ns - 15 * kMs);
        EXPECT_LE(on, 0.9 * d_ns + kTick_ns + 15 * kMs);
        // The next note waits for the end of this one, seen at a tick.
        const double span = static_cast<double>(notes[k + 1].on_ns - n.on_ns);
        EXPECT_GE(span, d_ns - 15 * kMs);
        EXPECT_LE(span, d_ns + kTick_ns + 15 * kMs);
        // Where the last tenth is longer than a tick, it is heard as a gap.
        if (d_ns >= 600 * kMs) {
            EXPECT_GE(span - on, 0.5 * kTick_ns);
        }
    }
}

// One tick from a given state: the port traffic it made and the state it left.
struct Step {
    Ops traffic;
    TuneState after;
};

Step tick_from(SoundMachine& sm, TuneState before) {
    Step s;
    sm.tm.run([&] {
        (void)clock_ms();  // the clock starts at 0
        tune_state = before;
        sm.tm.trace_on();
        const std::size_t seen = sm.tm.trace_lines().size();
        tune_tick();
        std::vector<std::string> lines = sm.tm.trace_lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen));
        s.traffic = ops(lines);
        s.after = tune_state;
    });
    return s;
}

TEST(TunePlayer, SoundOffTouchesNothing) {
    SoundMachine sm;
    run_settings.sound_off = 1;
    TuneState before{4, 1, -5, -10};
    Step s = tick_from(sm, before);
    EXPECT_TRUE(s.traffic.empty());
    EXPECT_EQ(s.after.index, 4);
    EXPECT_EQ(s.after.playing, 1);
    EXPECT_EQ(s.after.note_end, -5);
    EXPECT_EQ(s.after.sound_off_at, -10);
}

TEST(TunePlayer, EndMarkSilencesAndTheNextTickStartsOver) {
    SoundMachine sm;
    const auto end_mark = static_cast<std::uint16_t>(TuneTable.size() - 1);
    Step s = tick_from(sm, TuneState{end_mark, 0, 0, 0});
    EXPECT_EQ(s.traffic, (Ops{"in 61 00", "out 61 00"}));
    EXPECT_EQ(s.after.index, 0);
    EXPECT_EQ(s.after.playing, 0);

    Step next = tick_from(sm, s.after);
    EXPECT_EQ(next.traffic, (Ops{"out 43 B6", "out 42 1F", "out 42 0E", "in 61 00", "out 61 03"}));
    EXPECT_EQ(next.after.index, 2);
    EXPECT_EQ(next.after.playing, 1);
    EXPECT_EQ(next.after.note_end - next.after.sound_off_at, 15);  // 150 ms, 135 sounding
}

TEST(TunePlayer, EndWinsOverSoundOffAndTheNextNoteWaits) {
    SoundMachine sm;
    Step s = tick_from(sm, TuneState{6, 1, -1, -2});
    EXPECT_EQ(s.traffic, (Ops{"in 61 00", "out 61 00"}));
    EXPECT_EQ(s.after.playing, 0);
    EXPECT_EQ(s.after.index, 6);
}

TEST(TunePlayer, SilentPartRepeatsToneZero) {
    SoundMachine sm;
    TuneState before{6, 1, 100'000, -1};
    Step s = tick_from(sm, before);
    EXPECT_EQ(s.traffic, (Ops{"in 61 00", "out 61 00"}));
    EXPECT_EQ(s.after.playing, 1);
    Step again = tick_from(sm, s.after);
    EXPECT_EQ(again.traffic, (Ops{"in 61 00", "out 61 00"}));
    EXPECT_EQ(again.after.playing, 1);
}

TEST(TunePlayer, SoundingNoteLeftAlone) {
    SoundMachine sm;
    Step s = tick_from(sm, TuneState{6, 1, 100'000, 90'000});
    EXPECT_TRUE(s.traffic.empty());
    EXPECT_EQ(s.after.playing, 1);
}

TEST(TunePlayer, RestartWhilePlayingLetsTheNoteEnd) {
    // The finale sets index to 0 while a note plays: that note runs to its end time and
    // the first note starts at the tick after.
    SoundMachine sm;
    std::int64_t first_start_ms = -1;
    sm.tm.run([&] {
        tune_state.index = 40;
        tune_tick();  // starts note 20
        const std::int32_t end = tune_state.note_end;
        tune_state.index = 0;
        while (tune_state.index == 0) {
            tune_tick();
            pc::count_passes(250);
        }
        first_start_ms = clock_ms();
        EXPECT_GE(first_start_ms, end);
        EXPECT_EQ(tune_state.index, 2);
    });
    EXPECT_GT(first_start_ms, 0);
}

}  // namespace
