// How often holding the windows asks the X server, and how often it repairs (X-free, so
// that it is tested on its own).
//
// A look is a full one (round trips to the server) when an event said that something may
// have been taken, when the last full look did not find everything held, or every
// kFullLookEvery; in between a look asks nothing. Repairs are made at once; when the window
// manager (or another client) keeps undoing them, kQuickRepairs repairs within
// kRepairBackOff, they back off to one every kRepairBackOff until a look finds everything
// held a kRepairBackOff after the last repair. Meanwhile the events that undo them bring a
// full look at most every kBackOffLook.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace desktop {

class HoldPace {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFullLookEvery{5000};
    static constexpr std::size_t kQuickRepairs = 8;
    static constexpr std::chrono::milliseconds kRepairBackOff{1000};
    static constexpr std::chrono::milliseconds kBackOffLook{250};

    // Something may have been taken: the next look is a full one.
    void taken() { taken_ = true; }
    bool full_look_due(Clock::time_point now) const {
        if (backing_off_ && now - last_full_ < kBackOffLook) return false;
        return taken_ || !held_ || now - last_full_ >= kFullLookEvery;
    }
    // A full look starts.
    void full_look(Clock::time_point now) {
        taken_ = false;
        last_full_ = now;
    }
    bool may_repair(Clock::time_point now) const {
        return !backing_off_ || now - last_repair() >= kRepairBackOff;
    }
    bool backing_off() const { return backing_off_; }
    // What the full look found: everything held, or a repair needed (made when allowed).
    void looked(bool held, bool needed_repair, Clock::time_point now) {
        held_ = held;
        if (!needed_repair) {
            if (backing_off_ && now - last_repair() >= kRepairBackOff) backing_off_ = false;
            return;
        }
        if (!may_repair(now)) {
            taken_ = true;  // still wrong: the next look is a full one again
            return;
        }
        repairs_[next_] = now;
        next_ = (next_ + 1) % kQuickRepairs;  // now at the oldest of the last kQuickRepairs
        ++made_;
        if (made_ >= kQuickRepairs && now - repairs_[next_] < kRepairBackOff) backing_off_ = true;
    }

  private:
    Clock::time_point last_repair() const {
        return repairs_[(next_ + kQuickRepairs - 1) % kQuickRepairs];
    }

    bool taken_ = true;
    bool held_ = false;
    bool backing_off_ = false;
    Clock::time_point last_full_{};
    std::array<Clock::time_point, kQuickRepairs> repairs_{};  // the last ones made, a ring
    std::size_t next_ = 0;                                    // where the next one goes
    std::size_t made_ = 0;
};

}  // namespace desktop
