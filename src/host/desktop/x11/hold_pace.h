// How often holding the windows asks the X server, and how often it repairs (X-free, so
// that it is tested on its own).
//
// A look is a full one (round trips to the server) when an event said that something may
// have been taken, when the last full look did not find everything held, or every
// kFullLookEvery; in between a look asks nothing. Repairs are made at once for
// kQuickRepairs rounds in a row; when the window manager keeps undoing them, at most one
// every kRepairBackOff until a look finds nothing to repair; meanwhile the events that undo
// them bring a full look at most every kBackOffLook.
#pragma once

#include <chrono>

namespace desktop {

class HoldPace {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFullLookEvery{5000};
    static constexpr int kQuickRepairs = 5;
    static constexpr std::chrono::milliseconds kRepairBackOff{1000};
    static constexpr std::chrono::milliseconds kBackOffLook{250};

    // Something may have been taken: the next look is a full one.
    void taken() { taken_ = true; }
    bool full_look_due(Clock::time_point now) const {
        if (backing_off() && now - last_full_ < kBackOffLook) return false;
        return taken_ || !held_ || now - last_full_ >= kFullLookEvery;
    }
    // A full look starts.
    void full_look(Clock::time_point now) {
        taken_ = false;
        last_full_ = now;
    }
    bool may_repair(Clock::time_point now) const {
        return repairs_in_a_row_ < kQuickRepairs || now - last_repair_ >= kRepairBackOff;
    }
    // What the full look found: everything held, or a repair needed (made when allowed).
    void looked(bool held, bool needed_repair, Clock::time_point now) {
        held_ = held;
        if (!needed_repair) {
            repairs_in_a_row_ = 0;
        } else if (may_repair(now)) {
            ++repairs_in_a_row_;
            last_repair_ = now;
        } else {
            taken_ = true;  // still wrong: the next look is a full one again
        }
    }

  private:
    bool backing_off() const { return repairs_in_a_row_ >= kQuickRepairs; }

    bool taken_ = true;
    bool held_ = false;
    Clock::time_point last_full_{};
    int repairs_in_a_row_ = 0;
    Clock::time_point last_repair_{};
};

}  // namespace desktop
