// The live loop on a host whose real clock moves only as the test says: each deadline costs
// a little real time, each wait takes the real time it asks for or ends at a key. The program
// runs free until it first shows something, then keeps to real time; a picture that changes
// all the time is presented at most 60 times a second and its last change is still shown;
// quiet for a second, the host sleeps up to 200 ms at a time, and a key then comes at the
// virtual time real time has reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/live/loop.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/seam.h"
#include "pc/video.h"

namespace {

using pc::kMillisecond_ns;
using pc::kSecond_ns;

// What a host step costs in real time.
constexpr std::int64_t kDeadlineCost_ns = 100'000;
constexpr std::uint8_t kKeyA = 0x1E;

class ClockedHost final : public pc::Host, public live::Hooks {
  public:
    explicit ClockedHost(std::int64_t end_r_ns) : end_r_ns_(end_r_ns) {}

    live::Loop loop{*this};
    std::int64_t r_ns = 0;
    std::vector<std::int64_t> presents_r_ns;
    struct Waited {
        std::int64_t from_r_ns;
        std::int64_t ns;  // as asked for
    };
    std::vector<Waited> waits;
    std::vector<std::int64_t> keys_r_ns;  // when keys are pressed (real time, in order)

    void on_deadline(pc::Machine& m) override {
        r_ns += kDeadlineCost_ns;
        loop.on_deadline(m);
    }
    void on_idle_wait(pc::Machine& m) override { loop.on_idle_wait(m); }

    std::int64_t real_ns() const override { return r_ns; }
    void check() override {
        if (r_ns >= end_r_ns_) throw pc::ProgramExit{0};
        if (++turns_ > 10'000'000) throw std::runtime_error("the loop does not move on");
    }
    bool post_waiting(pc::Machine& /*m*/) override { return false; }
    void wait_input(pc::Machine& m, std::int64_t wait_ns) override {
        waits.push_back({r_ns, wait_ns});
        const std::int64_t until = r_ns + std::max<std::int64_t>(wait_ns, 0);
        if (next_key_ < keys_r_ns.size() && keys_r_ns[next_key_] <= until) {
            r_ns = std::max(r_ns, keys_r_ns[next_key_++]);
            loop.input_came(m);
            const std::uint8_t make[] = {kKeyA};
            const std::uint8_t brk[] = {kKeyA | 0x80};
            m.key_press(make);
            m.key_release(brk);
            return;
        }
        r_ns = until;
    }
    void look_for_input(pc::Machine& /*m*/, std::int64_t /*r*/) override {}
    bool can_present(const pc::VideoAdapter& /*video*/) override { return true; }
    void present(const pc::VideoAdapter& /*video*/, bool /*repaint*/) override {
        presents_r_ns.push_back(r_ns);
    }
    void lights(std::uint8_t /*leds*/) override {}
    live::SoundFeed* sound() override { return nullptr; }

  private:
    std::int64_t end_r_ns_;
    std::size_t next_key_ = 0;
    long turns_ = 0;
};

// Runs `program` on a machine with the host until the host's end.
template <typename Program>
void run(ClockedHost& host, Program program) {
    pc::Machine m(pc::MachineConfig{}, host);
    host.loop.start(m);
    try {
        program(m);
    } catch (const pc::ProgramExit&) {
    }
}

TEST(LiveLoop, RunsFreeUntilTheFirstPictureThenKeepsToRealTime) {
    ClockedHost host(3 * kSecond_ns);
    std::int64_t r_at_picture = 0;
    std::int64_t v_at_picture = 0;
    std::optional<std::int64_t> lead_after_a_second;
    run(host, [&](pc::Machine& m) {
        pc::count_passes(500'000);  // two virtual seconds, nothing shown
        r_at_picture = host.r_ns;
        v_at_picture = m.now_ns();
        pc::video().touch();
        for (;;) {
            pc::count_passes(250);  // a millisecond
            if (!lead_after_a_second && m.now_ns() >= v_at_picture + kSecond_ns) {
                lead_after_a_second = (m.now_ns() - v_at_picture) - (host.r_ns - r_at_picture);
            }
        }
    });
    EXPECT_GE(v_at_picture, 2 * kSecond_ns);
    EXPECT_LT(r_at_picture, 100 * kMillisecond_ns);  // no waits while nothing was shown
    ASSERT_TRUE(lead_after_a_second.has_value());
    EXPECT_GE(*lead_after_a_second, -pc::kTick_ns);
    EXPECT_LE(*lead_after_a_second, live::kMostLead_ns);
}

TEST(LiveLoop, AChangingPictureIsShownAtMostSixtyTimesASecondAndItsLastChangeToo) {
    ClockedHost host(2 * kSecond_ns);
    std::int64_t last_change_r_ns = 0;
    run(host, [&](pc::Machine& /*m*/) {
        for (;;) {
            if (host.r_ns < kSecond_ns) {
                pc::video().touch();
                last_change_r_ns = host.r_ns;
            }
            pc::count_passes(250);
        }
    });
    const auto& p = host.presents_r_ns;
    ASSERT_GE(p.size(), 2u);
    for (std::size_t i = 1; i < p.size(); ++i) {
        ASSERT_GE(p[i] - p[i - 1], 16'666'667) << "present " << i;
    }
    const auto in_first_second =
        std::count_if(p.begin(), p.end(), [](std::int64_t t) { return t < kSecond_ns; });
    // The program runs a tick ahead, then waits: at least a picture a tick, at most 60.
    EXPECT_GE(in_first_second, kSecond_ns / pc::kTick_ns - 1);
    EXPECT_LE(in_first_second, 60);
    // The last change is on screen within a frame and a step.
    EXPECT_GE(p.back(), last_change_r_ns);
    EXPECT_LE(p.back() - last_change_r_ns, 16'666'667 + 2 * live::kHostStep_ns);
}

TEST(LiveLoop, QuietTheHostSleepsAndAKeyComesAtTheTimeRealTimeReached) {
    ClockedHost host(5 * kSecond_ns);
    // A key while the program waits and the host is awake, one while it sleeps.
    host.keys_r_ns = {502 * kMillisecond_ns + 500'000, 3 * kSecond_ns + 7 * kMillisecond_ns};
    std::vector<std::int64_t> key_read_v_ns;
    std::int64_t v0 = 0;
    std::int64_t r0 = 0;
    run(host, [&](pc::Machine& m) {
        pc::video().touch();
        pc::count_passes(1);
        v0 = m.now_ns();
        r0 = host.r_ns;
        for (;;) {
            pc::bios_key_read(0x00);
            key_read_v_ns.push_back(m.now_ns());
        }
    });
    // The program has each key at the virtual time that real time had reached when it came
    // (and the keyboard's own delivery, a moment).
    ASSERT_EQ(key_read_v_ns.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::int64_t due = v0 + (host.keys_r_ns[i] - r0);
        EXPECT_GE(key_read_v_ns[i], due) << "key " << i;
        EXPECT_LE(key_read_v_ns[i], due + kMillisecond_ns) << "key " << i;
    }
    // Quiet from a second after the first key to the second: five wake-ups a second, none longer
    // than the longest sleep; before, a wait a host step.
    std::int64_t most_ns = 0;
    int quiet_waits = 0;
    int busy_waits = 0;
    for (const auto& w : host.waits) {
        if (w.from_r_ns < kSecond_ns - 100 * kMillisecond_ns) ++busy_waits;
        if (w.from_r_ns < kSecond_ns + 600 * kMillisecond_ns || w.from_r_ns >= host.keys_r_ns[1]) {
            continue;
        }
        ++quiet_waits;
        most_ns = std::max(most_ns, w.ns);
    }
    EXPECT_LE(most_ns, live::kLongestSleep_ns);
    EXPECT_GE(most_ns, live::kLongestSleep_ns - kMillisecond_ns);
    EXPECT_GE(quiet_waits, 6);
    EXPECT_LE(quiet_waits, 9);
    EXPECT_GE(busy_waits, 200);
}

}  // namespace
