// The live loop: what a host that shows the program live (the desktop, the web page) does at
// each deadline and each key wait, on its hooks.
//
// At each deadline the loop hands on sound and lights, shows what changed (at most 60
// pictures a second), and keeps virtual time in step with real time by the pacer (pacer.h;
// from the first thing the program shows): once the program is a tick ahead it waits for
// real time; while sound plays the sound queue paces virtual time instead. Keys go to the
// machine as they come (the host calls input_came() before it posts one); a key ends a wait
// at once while the lead is below its bound. Quiet for a second, the host sleeps up to
// 200 ms at a time (the host may say otherwise) and then brings virtual time up to real time.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "host/live/pacer.h"
#include "host/live/sound_feed.h"
#include "pc/machine.h"

namespace live {

// What a host does for the loop: its clock, its waits, its display, lights and sound.
class Hooks {
  public:
    virtual ~Hooks() = default;
    // Real time in nanoseconds.
    virtual std::int64_t real_ns() const = 0;
    // At each deadline and each turn of a wait: the host may end the run (throw).
    virtual void check() {}
    // Keys that wait to be given to the keyboard go now; true when some went.
    virtual bool post_waiting(pc::Machine& m) = 0;
    // Wait up to wait_ns of real time, or until input or an event comes; keys go to the
    // machine as they come (Loop::input_came first).
    virtual void wait_input(pc::Machine& m, std::int64_t wait_ns) = 0;
    // A deadline with no wait: keys still come in, as often as the host needs (r: real time).
    virtual void look_for_input(pc::Machine& m, std::int64_t r) = 0;
    // A time of the host's own that ends a wait's turn (a terminal's lone Escape), and what
    // it does then.
    virtual std::optional<std::int64_t> own_due_r_ns() const { return std::nullopt; }
    virtual void own_due(pc::Machine& /*m*/) {}
    // Whether pictures go to present(): false when the host showed this mode its own way
    // (the terminal) or has no display. It may show its window here.
    virtual bool can_present(const pc::VideoAdapter& video) = 0;
    // Show the picture; repaint: all of it, not only what changed.
    virtual void present(const pc::VideoAdapter& video, bool repaint) = 0;
    // A picture was shown at real time r.
    virtual void presented(std::int64_t /*r*/) {}
    // The keyboard's lights, from the program's first change of them on.
    virtual void lights(std::uint8_t leds) = 0;
    // The sound output, or null (none).
    virtual SoundFeed* sound() = 0;
    // Whether quiet may sleep (nobody typing: no).
    virtual bool may_sleep() const { return true; }
    // The host's own next look (the windows held), which a sleep ends at.
    virtual std::int64_t next_look_r_ns() const { return std::numeric_limits<std::int64_t>::max(); }
    // While sound plays, the queue the host waits from (down to kSoundKept_ns): a host whose
    // wake-ups cost more waits from more, and so less often.
    virtual std::int64_t sound_wait_at_ns() const { return kSoundWaitAt_ns; }
    // Quiet, how long one sleep may last at the most.
    virtual std::int64_t longest_sleep_ns() const { return kLongestSleep_ns; }
};

class Loop {
  public:
    explicit Loop(Hooks& hooks) : hooks_(hooks) {}

    // The machine is made: start the clock.
    void start(pc::Machine& m);
    void on_deadline(pc::Machine& m);
    // The program waits for a key and none is waiting.
    void on_idle_wait(pc::Machine& m);

    // A key came and goes to the machine next: virtual time first moves on to real time if
    // the program was waiting for it (or the host slept).
    void input_came(pc::Machine& m);
    // The display brought up to date now.
    void show_now(pc::Machine& m) { show(m, hooks_.real_ns(), Present::now); }
    // The whole picture again at the next show (the window was exposed, resized...).
    void repaint() {
        force_present_ = true;
        present_pending_ = true;
    }
    // What is shown is unknown (a new window): the next show presents.
    void forget_shown() { shown_generation_ = ~std::uint64_t{0}; }
    // The host sleeps (quiet): its own looks share the wake-ups.
    bool asleep() const { return asleep_; }

  private:
    enum class Present { at_frame_rate, now };
    // Sound and lights up to virtual time v.
    void pass_on(pc::Machine& m, std::int64_t v);
    // A present at most 60 times a second unless now.
    void show(pc::Machine& m, std::int64_t r, Present when);
    // Wait w out, keys posted as they come; true when a key came. before_posting: the
    // program waits for a key (or the host sleeps), so virtual time moves to real time
    // before a key is posted.
    bool wait(Wait w, pc::Machine& m, bool before_posting = false);
    // Quiet long enough: until when to sleep.
    std::optional<std::int64_t> quiet_sleep(std::int64_t r) const;
    // Sleep until real time until_r_ns or a key, then virtual time up to real time.
    void sleep(pc::Machine& m, std::int64_t until_r_ns);
    // The program has shown something since the start (a picture, a light, a sound).
    bool shown_something(pc::Machine& m) const;

    Hooks& hooks_;
    std::optional<Pacer> pacer_;
    std::int64_t next_deadline_ns_ = 0;
    std::uint64_t shown_generation_ = ~std::uint64_t{0};
    std::uint64_t start_generation_ = 0;
    std::int64_t last_present_r_ns_ = 0;
    bool present_pending_ = false;
    bool force_present_ = false;
    bool had_input_ = false;
    bool before_posting_ = false;
    bool sound_started_ = false;
    bool leds_changed_ = false;
    std::uint8_t first_leds_ = 0;
    // Since when nothing was shown, sounded or lit and no key came (real time).
    std::int64_t quiet_since_r_ns_ = 0;
    std::uint64_t active_generation_ = 0;
    std::uint8_t active_leds_ = 0;
    bool asleep_ = false;
    // Virtual time is moving up to real time for a key not yet posted (input_came).
    bool catching_up_ = false;
};

}  // namespace live
