// Keeping virtual time in step with real time, for the hosts that show the program live
// (the desktop, the web page).
//
// The program runs on virtual time. The host lets it run ahead of real time by up to a
// clock tick, then waits for real time: few wake-ups, so idle costs almost nothing. While
// sound plays the lead is the sound queued instead, kept near kSoundKept_ns. A key that
// comes during a wait goes to the emulated keyboard at once and ends the wait, so that it
// shows at once, but only while the lead is below its bound (Wait): however fast keys come,
// virtual time never runs more than kMostLead_ns (and a host step) ahead and the sound
// queue never holds more than kSoundMost_ns (and a step); what the keyboard cannot hold it
// drops, as a real one does. When virtual time falls more than a tick behind (the machine
// was slowed down), it jumps ahead to real time.
//
// Quiet for a second (nothing shown, sounded or lit, no key), the host sleeps up to
// kLongestSleep_ns at a time, or until an event, and then brings virtual time up to real
// time in one step: the program's clock only moves on, and its minutes stay minutes.
//
// Until the program first shows something (a mode set, a cleared screen, text, a light, a
// sound) nothing can be seen or heard of its pace: the start-up calibration's two virtual
// seconds run as fast as the machine goes. At the first thing shown pacing starts, that
// virtual time being now. The program's virtual times are the same either way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "pc/clock.h"

namespace live {

// Virtual time between a live host's deadlines.
inline constexpr std::int64_t kHostStep_ns = 4 * pc::kMillisecond_ns;
// A key ends a wait only while virtual time is less than this ahead of real time.
inline constexpr std::int64_t kMostLead_ns = pc::kTick_ns + 4 * kHostStep_ns;
// While sound plays: what the host keeps queued, and the queue below which a key ends a
// wait. A step more may be queued after it, and a step is longer where one drawing call
// costs more (a cleared screen about 15 ms): about 40 ms at the most.
inline constexpr std::int64_t kSoundKept_ns = 14 * pc::kMillisecond_ns;
inline constexpr std::int64_t kSoundMost_ns = 20 * pc::kMillisecond_ns;
// The queue grows to this before the host waits (down to what is kept): a wake-up every
// second step or so while sound plays, not every step.
inline constexpr std::int64_t kSoundWaitAt_ns = 22 * pc::kMillisecond_ns;
// Quiet this long, the host sleeps up to kLongestSleep_ns at a time.
inline constexpr std::int64_t kQuietBeforeSleep_ns = pc::kSecond_ns;
inline constexpr std::int64_t kLongestSleep_ns = 200 * pc::kMillisecond_ns;
// Asleep, the host's own look (the windows held) due within this is taken at the wake
// before it: sleeps and looks share their wake-ups.
inline constexpr std::int64_t kLookEarly_ns = kLongestSleep_ns / 2;

// One wait of a live host for real time. The lead (how far the program is ahead: virtual
// time over real time, or the sound queued) falls as real time passes, and is `kept_ns`
// at `due_r_ns`. The wait ends then, or earlier once a key has come and the lead is below
// `most_ns`. Once a key has come, a wait by the sound queue is measured again at each look
// (the device takes the queue in blocks, not smoothly, so the lead as reckoned can be a
// block short): sound_wait() anew, with the queue as it stands.
struct Wait {
    std::int64_t due_r_ns = 0;
    std::int64_t kept_ns = 0;
    std::int64_t most_ns = std::numeric_limits<std::int64_t>::max();
    bool by_sound = false;

    std::int64_t lead_ns(std::int64_t r_ns) const { return kept_ns + (due_r_ns - r_ns); }
    // Over at real time r_ns; key_came: a key came during the wait.
    bool over(std::int64_t r_ns, bool key_came) const {
        return r_ns >= due_r_ns || (key_came && lead_ns(r_ns) < most_ns);
    }
    // When to look again from real time r_ns (the wait not over): at the due time or, with
    // a key come, as soon as the lead is below its bound.
    std::int64_t next_look_r_ns(bool key_came) const {
        if (!key_came) return due_r_ns;
        return std::min(due_r_ns, due_r_ns + kept_ns - most_ns + 1);
    }
};

// The sound queue paces virtual time while the speaker sounds, and after it while what is
// left would be waited for: a sound that starts again at once is queued behind little.
// Otherwise the clock paces (and the host may sleep).
// wait_at_ns: the host's own figure for kSoundWaitAt_ns.
inline bool paced_by_sound(bool sounding, std::int64_t queued_ns,
                           std::int64_t wait_at_ns = kSoundWaitAt_ns) {
    return sounding || queued_ns >= wait_at_ns;
}

// Sound plays and `queued_ns` is queued at real time r_ns: the wait that brings the queue
// back to what is kept (due at once when it holds no more).
inline Wait sound_wait(std::int64_t r_ns, std::int64_t queued_ns) {
    return {r_ns + std::max<std::int64_t>(0, queued_ns - kSoundKept_ns), kSoundKept_ns,
            kSoundMost_ns, true};
}
// Whether the host waits for the sound queue now (it holds kSoundWaitAt_ns, or the host's
// own wait_at_ns, or more).
inline bool sound_wait_due(std::int64_t queued_ns, std::int64_t wait_at_ns = kSoundWaitAt_ns) {
    return queued_ns >= wait_at_ns;
}

// Whether the host's own look (due at next_look_r_ns) is taken at real time r_ns.
inline bool look_due(std::int64_t r_ns, std::int64_t next_look_r_ns, bool asleep) {
    return r_ns >= next_look_r_ns - (asleep ? kLookEarly_ns : 0);
}

// Quiet since real time quiet_since_r_ns: at real time r_ns, when a sleep ends (none yet:
// nullopt). The sleep ends after longest_ns (kLongestSleep_ns unless the host has its own)
// or at the host's own next look (next_look_r_ns: the windows held), whichever comes first;
// a look due now is taken on the way in. A key or an event ends it too.
inline std::optional<std::int64_t> sleep_until(std::int64_t quiet_since_r_ns, std::int64_t r_ns,
                                               std::int64_t next_look_r_ns,
                                               std::int64_t longest_ns = kLongestSleep_ns) {
    if (r_ns - quiet_since_r_ns < kQuietBeforeSleep_ns) return std::nullopt;
    const std::int64_t longest = r_ns + longest_ns;
    if (look_due(r_ns, next_look_r_ns, /*asleep=*/true)) return longest;
    return std::min(longest, next_look_r_ns);
}

class Pacer {
  public:
    // Virtual time v0_ns corresponds to real time r0_ns.
    Pacer(std::int64_t v0_ns, std::int64_t r0_ns) : offset_ns_(v0_ns - r0_ns) {}

    // How far virtual time v_ns is ahead of real time r_ns (negative: behind).
    std::int64_t lead_ns(std::int64_t v_ns, std::int64_t r_ns) const {
        return v_ns - (r_ns + offset_ns_);
    }
    // The real time at which virtual time v_ns is due.
    std::int64_t due_ns(std::int64_t v_ns) const { return v_ns - offset_ns_; }
    // The virtual time that corresponds to real time r_ns.
    std::int64_t virtual_at(std::int64_t r_ns) const { return r_ns + offset_ns_; }

    // Virtual time more than a tick behind real time: where it should jump to.
    std::optional<std::int64_t> jump_target(std::int64_t v_ns, std::int64_t r_ns) const {
        if (running_ahead_ || lead_ns(v_ns, r_ns) >= -pc::kTick_ns) return std::nullopt;
        return virtual_at(r_ns);
    }
    // Virtual time a tick or more ahead of real time: the real time to wait for.
    std::optional<std::int64_t> wait_target(std::int64_t v_ns, std::int64_t r_ns) const {
        if (running_ahead_ || lead_ns(v_ns, r_ns) < pc::kTick_ns) return std::nullopt;
        return due_ns(v_ns);
    }
    // The same as a wait that keys end only below the most lead.
    std::optional<Wait> clock_wait(std::int64_t v_ns, std::int64_t r_ns) const {
        const auto due = wait_target(v_ns, r_ns);
        if (!due) return std::nullopt;
        return Wait{*due, 0, kMostLead_ns, false};
    }

    // Nothing shown yet: virtual time is not held to real time.
    bool running_ahead() const { return running_ahead_; }
    // The program showed something (or waits for a key) at virtual time v_ns, real r_ns:
    // from here on it is paced.
    void start_pacing(std::int64_t v_ns, std::int64_t r_ns) {
        if (!running_ahead_) return;
        running_ahead_ = false;
        resync(v_ns, r_ns);
    }

    // From now on virtual time v_ns is due at real time r_ns (while sound plays the sound
    // card's clock paces virtual time; this hands pacing back without a jump or a stall).
    void resync(std::int64_t v_ns, std::int64_t r_ns) { offset_ns_ = v_ns - r_ns; }

  private:
    std::int64_t offset_ns_;
    bool running_ahead_ = true;
};

}  // namespace live
