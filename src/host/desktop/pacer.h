// Keeping virtual time in step with real time.
//
// The program runs on virtual time. The desktop lets it run ahead of real time by a bounded
// lead, then waits (for real time or input, whichever comes first). A long lead means few
// wake-ups (idle costs almost nothing); a short one keeps sound and keys prompt, so the
// lead is a tick when nothing is happening and a few milliseconds while sound plays. When virtual time falls more than a tick behind (the machine was slowed
// down), it jumps ahead to real time.
#pragma once

#include <cstdint>
#include <optional>

namespace desktop {

// One DOS clock tick: 65536 / 1193180 s.
inline constexpr std::int64_t kTickNs = 54'925'439;
// The lead while sound plays.
inline constexpr std::int64_t kActiveLeadNs = 8'000'000;
// How long after the last sound the short lead is kept.
inline constexpr std::int64_t kActiveHoldNs = 300'000'000;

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
        if (lead_ns(v_ns, r_ns) < -kTickNs) return virtual_at(r_ns);
        return std::nullopt;
    }

    // Sound plays at real time r_ns (virtual time v_ns). The short lead applies from now
    // on. A sound that starts while the long lead is in force gives up the lead beyond the
    // short one (real time is taken to be where virtual time stands), so that a key's
    // sound comes out at once instead of up to a tick later; virtual time then runs that
    // much behind the wall clock, which nothing in the program can tell.
    void activity(std::int64_t v_ns, std::int64_t r_ns) {
        if (max_lead_ns(r_ns) > kActiveLeadNs && lead_ns(v_ns, r_ns) > kActiveLeadNs) {
            offset_ns_ = v_ns - r_ns;
        }
        last_activity_ns_ = r_ns;
        active_ = true;
    }

    // The lead allowed at real time r_ns.
    std::int64_t max_lead_ns(std::int64_t r_ns) const {
        return active_ && r_ns - last_activity_ns_ < kActiveHoldNs ? kActiveLeadNs : kTickNs;
    }

private:
    std::int64_t offset_ns_;
    std::int64_t last_activity_ns_ = 0;
    bool active_ = false;
};

}  // namespace desktop
