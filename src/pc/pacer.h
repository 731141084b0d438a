// Keeping virtual time in step with real time, for the hosts that show the program live
// (the desktop, the web page).
//
// The program runs on virtual time. The host lets it run ahead of real time by up to a
// clock tick, then waits (for real time or input, whichever comes first): few wake-ups, so
// idle costs almost nothing, and a key ends a wait at once. When virtual time falls more
// than a tick behind (the machine was slowed down), it jumps ahead to real time.
//
// Until the program first shows something (a mode set, a cleared screen, text, a light, a
// sound) nothing can be seen or heard of its pace: the start-up calibration's two virtual
// seconds run as fast as the machine goes. At the first thing shown pacing starts, that
// virtual time being now. The program's virtual times are the same either way.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock.h"

namespace pc {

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
        if (running_ahead_ || lead_ns(v_ns, r_ns) >= -kTick_ns) return std::nullopt;
        return virtual_at(r_ns);
    }
    // Virtual time a tick or more ahead of real time: the real time to wait for.
    std::optional<std::int64_t> wait_target(std::int64_t v_ns, std::int64_t r_ns) const {
        if (running_ahead_ || lead_ns(v_ns, r_ns) < kTick_ns) return std::nullopt;
        return due_ns(v_ns);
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

}  // namespace pc
