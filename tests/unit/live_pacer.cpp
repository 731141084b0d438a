// The live hosts' pacing rule, run against a model of their loop: the program runs a host
// step of virtual time in a moment of real time, then the host waits as the rule says while
// keys come at a steady rate. However fast they come, virtual time and the sound queue stay
// within their bounds, and at a human rate a key still ends a clock wait at once. Quiet, the host
// wakes at most five times a second and still looks at its windows twice a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/live/pacer.h"
#include "pc/clock.h"

namespace {

using pc::kMillisecond_ns;
using pc::kSecond_ns;

// What the machine's step of virtual time costs in real time.
constexpr std::int64_t kStepCost_ns = 200'000;
// Every seventh step is one long drawing call (a cleared screen).
constexpr std::int64_t kLongStep_ns = 15 * kMillisecond_ns;
// The sound device takes the queue a block at a time.
constexpr std::int64_t kBlock_ns = 512 * kSecond_ns / 48'000;

struct Paced {
    std::int64_t most_lead_ns = 0;         // virtual over real time, after each step
    std::int64_t most_queued_ns = 0;       // sound queued, after each step
    std::int64_t longest_key_hold_ns = 0;  // a key's arrival to the end of its wait
    std::int64_t keys = 0;
    std::int64_t real_ns = 0;
    std::int64_t virtual_ns = 0;
};

// keys_per_s keys for `seconds` of real time; sound: a tone plays throughout (the queue
// paces), else the clock does.
Paced run(int keys_per_s, int seconds, bool sound) {
    const std::int64_t key_gap_ns = keys_per_s > 0 ? kSecond_ns / keys_per_s : 0;
    std::int64_t next_key_ns = keys_per_s > 0 ? key_gap_ns / 3 : INT64_MAX;
    std::int64_t r = 0;
    std::int64_t v = 0;
    std::int64_t sound_end_r = 0;  // when what is queued has played
    live::Pacer pacer(0, 0);
    pacer.start_pacing(0, 0);
    Paced out;
    // What the device has not taken yet: it took the block that plays now at its start.
    const auto queued = [&] {
        const std::int64_t taken_to = r - r % kBlock_ns + kBlock_ns;
        return std::max<std::int64_t>(0, sound_end_r - taken_to);
    };
    for (int step = 1; r < seconds * kSecond_ns; ++step) {
        const std::int64_t length = step % 7 == 0 ? kLongStep_ns : live::kHostStep_ns;
        v += length;
        r += kStepCost_ns;
        if (sound) sound_end_r = std::max(sound_end_r, r) + length;
        out.most_lead_ns = std::max(out.most_lead_ns, pacer.lead_ns(v, r));
        out.most_queued_ns = std::max(out.most_queued_ns, queued());
        std::optional<live::Wait> w;
        if (sound) {
            if (live::sound_wait_due(queued())) w = live::sound_wait(r, queued());
        } else {
            w = pacer.clock_wait(v, r);
        }
        if (!w) continue;
        bool key_came = false;
        std::int64_t first_key_r = 0;
        for (;;) {
            if (w->by_sound && key_came) w = live::sound_wait(r, queued());  // measured again
            if (w->over(r, key_came)) break;
            const std::int64_t look = w->next_look_r_ns(key_came);
            if (next_key_ns <= look) {
                r = std::max(r, next_key_ns);  // the key wakes the host, which posts it
                if (!key_came) first_key_r = r;
                key_came = true;
                ++out.keys;
                next_key_ns += key_gap_ns;
            } else {
                r = look;
            }
        }
        if (key_came) out.longest_key_hold_ns = std::max(out.longest_key_hold_ns, r - first_key_r);
        if (sound) pacer.resync(v, r);
    }
    out.real_ns = r;
    out.virtual_ns = v;
    return out;
}

TEST(Pacing, AStormOfKeysNeitherRunsVirtualTimeAwayNorFillsTheSoundQueue) {
    struct Case {
        int keys_per_s;
        bool sound;
    };
    for (const Case c : {Case{0, false}, Case{10, false}, Case{100, false}, Case{1'000, false},
                         Case{20'000, false}, Case{0, true}, Case{10, true}, Case{100, true},
                         Case{1'000, true}, Case{20'000, true}}) {
        SCOPED_TRACE(testing::Message() << c.keys_per_s << " keys/s, sound " << c.sound);
        const Paced out = run(c.keys_per_s, 30, c.sound);
        if (c.sound) {
            EXPECT_LE(out.most_queued_ns, 40 * kMillisecond_ns);
            // The queue plays in real time, so virtual time keeps with it.
            EXPECT_LE(out.virtual_ns - out.real_ns, 40 * kMillisecond_ns + kBlock_ns);
        } else {
            EXPECT_LE(out.most_lead_ns, live::kMostLead_ns + kLongStep_ns);
            EXPECT_LE(out.virtual_ns - out.real_ns, live::kMostLead_ns + kLongStep_ns);
        }
        // None was held back longer than it takes real time to bring the lead below its
        // bound (a long step, or a block of sound).
        EXPECT_LE(out.longest_key_hold_ns, kLongStep_ns + kBlock_ns);
        if (c.keys_per_s > 0 && c.keys_per_s <= 100) {
            EXPECT_GE(out.keys, 30 * c.keys_per_s * 9 / 10);
        }
    }
}

TEST(Pacing, AtAHumanRateAKeyEndsAClockWaitAtOnce) {
    // (While sound plays a key may wait until the device takes a block: see above.)
    const Paced out = run(10, 30, false);
    EXPECT_GT(out.keys, 250);
    EXPECT_EQ(out.longest_key_hold_ns, 0);
}

TEST(Pacing, TheLeadBoundDecidesWhenAKeyEndsAWait) {
    // A clock wait from a lead of a tick and 10 ms: due when the lead is down to 0.
    const live::Wait w{1'000 * kMillisecond_ns, 0, live::kMostLead_ns};
    struct Case {
        std::int64_t lead_ns;  // at the key's arrival
        bool key;
        bool over;
    };
    for (const Case c :
         {Case{pc::kTick_ns + 10 * kMillisecond_ns, false, false},
          Case{pc::kTick_ns + 10 * kMillisecond_ns, true, true},
          Case{live::kMostLead_ns, true, false}, Case{live::kMostLead_ns - 1, true, true},
          Case{1, false, false}, Case{0, false, true}}) {
        SCOPED_TRACE(c.lead_ns);
        const std::int64_t r = w.due_r_ns - c.lead_ns;
        EXPECT_EQ(w.lead_ns(r), c.lead_ns);
        EXPECT_EQ(w.over(r, c.key), c.over);
    }
    // A key at the bound: the host looks again as soon as the lead is under it.
    EXPECT_EQ(w.next_look_r_ns(true), w.due_r_ns - live::kMostLead_ns + 1);
    EXPECT_EQ(w.next_look_r_ns(false), w.due_r_ns);
    // The sound queue: 18 ms queued waits 4 ms, or a key; nothing over what is kept: no wait.
    const live::Wait s = live::sound_wait(0, 18 * kMillisecond_ns);
    EXPECT_EQ(s.due_r_ns, 4 * kMillisecond_ns);
    EXPECT_EQ(s.lead_ns(0), 18 * kMillisecond_ns);
    EXPECT_FALSE(s.over(0, false));
    EXPECT_TRUE(s.over(0, true));
    EXPECT_FALSE(live::sound_wait(0, live::kSoundMost_ns).over(0, true));
    // The host waits only once the queue has grown a little over what it keeps.
    EXPECT_FALSE(live::sound_wait_due(live::kSoundWaitAt_ns - 1));
    EXPECT_TRUE(live::sound_wait_due(live::kSoundWaitAt_ns));
    // After a sound, what is left paces only while it would be waited for.
    EXPECT_TRUE(live::paced_by_sound(true, 0));
    EXPECT_TRUE(live::paced_by_sound(false, live::kSoundWaitAt_ns));
    EXPECT_FALSE(live::paced_by_sound(false, live::kSoundWaitAt_ns - 1));
    EXPECT_EQ(live::sound_wait(5, 10 * kMillisecond_ns).due_r_ns, 5);
    // A host with its own figure (the page's 28 ms) waits from that, and paces by it.
    const std::int64_t kPage_ns = 28 * kMillisecond_ns;
    EXPECT_FALSE(live::sound_wait_due(kPage_ns - 1, kPage_ns));
    EXPECT_TRUE(live::sound_wait_due(kPage_ns, kPage_ns));
    EXPECT_FALSE(live::paced_by_sound(false, live::kSoundWaitAt_ns, kPage_ns));
    EXPECT_TRUE(live::paced_by_sound(false, kPage_ns, kPage_ns));
}

TEST(Pacing, QuietTheHostSleepsFiveTimesASecondAndStillLooksTwice) {
    const std::int64_t kLook_ns = kSecond_ns / 2;  // the windows' look
    // Not a second quiet yet: no sleep.
    EXPECT_FALSE(live::sleep_until(0, kSecond_ns - 1, 2 * kSecond_ns).has_value());
    EXPECT_EQ(live::sleep_until(0, kSecond_ns, 3 * kSecond_ns),
              kSecond_ns + live::kLongestSleep_ns);
    EXPECT_EQ(live::sleep_until(0, kSecond_ns, kSecond_ns + 150 * kMillisecond_ns),
              kSecond_ns + 150 * kMillisecond_ns);
    // A host's own longest sleep (the page's second), still ended by its look.
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(live::sleep_until(0, kSecond_ns, kNever, kSecond_ns), 2 * kSecond_ns);
    EXPECT_EQ(live::sleep_until(0, kSecond_ns, kSecond_ns + 300 * kMillisecond_ns, kSecond_ns),
              kSecond_ns + 300 * kMillisecond_ns);

    // Ten quiet seconds: each wake-up takes the look when it is due (or nearly), then sleeps.
    std::int64_t r = kSecond_ns;
    std::int64_t next_look = r + kLook_ns;
    std::int64_t last_look = r;
    std::int64_t longest_between_looks = 0;
    int wakes = 0;
    int looks = 0;
    while (r < 11 * kSecond_ns) {
        const auto until = live::sleep_until(0, r, next_look);
        ASSERT_TRUE(until.has_value());
        if (live::look_due(r, next_look, true)) {
            longest_between_looks = std::max(longest_between_looks, r - last_look);
            last_look = r;
            next_look = r + kLook_ns;
            ++looks;
        }
        ASSERT_GT(*until, r);
        ASSERT_LE(*until - r, live::kLongestSleep_ns);
        r = *until + 300'000;  // woken a little late
        ++wakes;
    }
    EXPECT_LE(wakes, 5 * 10);
    EXPECT_GE(looks, 2 * 10);
    EXPECT_LE(longest_between_looks, kLook_ns);
}

}  // namespace
