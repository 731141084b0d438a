// The live hosts' sound feed against a queue that plays as told: nothing is queued while the
// speaker is quiet, a sound from quiet starts behind its cushion of silence, an output that
// cannot sound takes nothing, sound made late by a jump of virtual time is skipped, and the
// queue running dry while a sound plays is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/live/sound_feed.h"
#include "pc/clock.h"
#include "pc/speaker_synth.h"

namespace {

using pc::kMillisecond_ns;

constexpr std::int64_t kStep_ns = 4 * kMillisecond_ns;
// A 1 kHz tone from channel 2, and the speaker off.
constexpr std::uint32_t kReload = 1193;

std::int64_t samples_of(std::int64_t ns) {
    return ns * pc::kSynthRate_hz / pc::kSecond_ns;
}

struct FakeQueue final : live::SoundSink {
    std::vector<std::int16_t> pushed;
    std::int64_t played = 0;  // samples taken from the queue
    bool can_sound = true;
    int starts = 0;
    int ends = 0;
    int quiet_feeds = 0;

    std::int64_t queued_ns() const override {
        return (static_cast<std::int64_t>(pushed.size()) - played) * pc::kSecond_ns /
               pc::kSynthRate_hz;
    }
    void push(std::span<const std::int16_t> samples) override {
        pushed.insert(pushed.end(), samples.begin(), samples.end());
    }
    bool running() const override { return can_sound; }
    void sound_starts() override { ++starts; }
    void sound_ends() override { ++ends; }
    void still_quiet() override { ++quiet_feeds; }
    // The device plays everything queued.
    void drain() { played = static_cast<std::int64_t>(pushed.size()); }
};

void tone(live::SoundFeed& feed, std::int64_t t_ns, bool on, std::int64_t v_ns) {
    const pc::SpeakerEvent e{t_ns, on, on, kReload};
    feed.feed(std::span(&e, 1), v_ns);
}

TEST(LiveSoundFeed, QuietQueuesNothingAndASoundStartsBehindItsCushion) {
    FakeQueue queue;
    live::SoundFeed feed(queue, 0);
    for (std::int64_t v = kStep_ns; v <= 40 * kMillisecond_ns; v += kStep_ns) {
        EXPECT_FALSE(feed.feed({}, v));
    }
    EXPECT_TRUE(queue.pushed.empty());
    EXPECT_FALSE(feed.busy());
    EXPECT_GT(queue.quiet_feeds, 0);

    const std::int64_t on_ns = 41 * kMillisecond_ns;
    const pc::SpeakerEvent on{on_ns, true, true, kReload};
    EXPECT_TRUE(feed.feed(std::span(&on, 1), on_ns + kStep_ns));
    EXPECT_TRUE(feed.busy());
    EXPECT_EQ(queue.starts, 1);
    // The cushion's silence, then what was rendered since the last quiet feed (at 40 ms).
    const auto cushion = static_cast<std::size_t>(samples_of(live::kCushion_ns));
    const auto rendered =
        static_cast<std::size_t>(samples_of(on_ns + kStep_ns - 40 * kMillisecond_ns));
    ASSERT_GE(queue.pushed.size(), cushion + rendered - 1);
    EXPECT_LE(queue.pushed.size(), cushion + rendered + 1);
    for (std::size_t i = 0; i < cushion; ++i) ASSERT_EQ(queue.pushed[i], 0) << i;
    EXPECT_TRUE(std::any_of(queue.pushed.begin() + static_cast<std::ptrdiff_t>(cushion),
                            queue.pushed.end(), [](std::int16_t x) { return x != 0; }));
    EXPECT_EQ(feed.underruns(), 0);  // an empty queue at the start is no underrun
}

TEST(LiveSoundFeed, AnOutputThatCannotSoundTakesNothingAndTheClockPaces) {
    FakeQueue queue;
    queue.can_sound = false;
    live::SoundFeed feed(queue, 0);
    tone(feed, 0, true, kStep_ns);
    for (std::int64_t v = 2 * kStep_ns; v <= 100 * kMillisecond_ns; v += kStep_ns) {
        feed.feed({}, v);
    }
    EXPECT_TRUE(queue.pushed.empty());
    EXPECT_FALSE(feed.busy());
    EXPECT_EQ(queue.starts, 0);
}

TEST(LiveSoundFeed, LateSoundIsSkippedAndADryQueueCountsAsAnUnderrun) {
    FakeQueue queue;
    live::SoundFeed feed(queue, 0);
    tone(feed, 0, true, kStep_ns);
    queue.drain();
    // Virtual time jumps half a second: only about a cushion of it is queued.
    feed.feed({}, 500 * kMillisecond_ns);
    const std::int64_t after_jump = static_cast<std::int64_t>(queue.pushed.size()) - queue.played;
    EXPECT_LE(after_jump, samples_of(live::kCushion_ns) + 1);
    EXPECT_GE(after_jump, samples_of(live::kCushion_ns) - 1);
    EXPECT_EQ(feed.underruns(), 1);  // the queue had run dry while the tone played
    EXPECT_GE(feed.most_held_ns(), live::kCushion_ns - kMillisecond_ns);

    // Kept fed, it never runs dry again.
    for (std::int64_t v = 504 * kMillisecond_ns; v <= 600 * kMillisecond_ns; v += kStep_ns) {
        feed.feed({}, v);
    }
    EXPECT_EQ(feed.underruns(), 1);
    EXPECT_GT(feed.most_queued_ns(), 0);
}

TEST(LiveSoundFeed, ASoundThatEndsFallsQuietOnceItsTailHasPlayed) {
    FakeQueue queue;
    live::SoundFeed feed(queue, 0);
    tone(feed, 0, true, kStep_ns);
    tone(feed, 20 * kMillisecond_ns, false, 24 * kMillisecond_ns);
    std::int64_t v = 24 * kMillisecond_ns;
    while (feed.busy() && v < pc::kSecond_ns) {
        v += kStep_ns;
        feed.feed({}, v);
    }
    EXPECT_FALSE(feed.busy());
    EXPECT_EQ(queue.ends, 1);
    EXPECT_LT(v, 200 * kMillisecond_ns);
    // Quiet again: nothing more is queued.
    const std::size_t pushed = queue.pushed.size();
    for (int i = 0; i < 10; ++i) feed.feed({}, v += kStep_ns);
    EXPECT_EQ(queue.pushed.size(), pushed);
}

}  // namespace
