// The web page's host: the browser's clock, its keys, the canvas, Web Audio, lamps for the
// lock lights.
//
// One thread runs the program, as everywhere; where it waits (a tick ahead of the page's
// clock, or for a key) it yields to the browser through ASYNCIFY (page.wait in jox.js), so
// an idle page sleeps in the browser's own timers. Pacing is the desktop's, by the same
// rule (pc/pacer.h): free until the program first shows something, then up to a tick
// ahead; while sound plays the Web Audio queue paces virtual time instead. Keys go to the
// machine as they come and end a wait at once while the lead is below its bound; quiet for
// a second, the page sleeps a second at a time and then brings virtual time up to its
// clock.
//
// Keys: KeyboardEvent.code through the table every host shares (pc/usb_keys.h); the
// browser's repeats are dropped, since the emulated keyboard repeats on virtual time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/key_names.h"
#include "pc/machine.h"
#include "pc/pacer.h"
#include "pc/speaker_synth.h"
#include "pc/video_render.h"

namespace web {

// The silence laid down ahead of a sound that starts from quiet: the desktop's figure.
inline constexpr std::int64_t kCushionNs = 12'000'000;

// The picture as the canvas takes it: the box's pixels as RGBA bytes, row by row.
void box_to_rgba(const pc::Frame& frame, const pc::FrameBox& box, std::vector<std::uint8_t>& rgba);

// The canvas: the adapter's visual page at the mode's own size; only what changed since the
// last picture is handed over.
class Canvas {
  public:
    void present(const pc::VideoAdapter& video);

  private:
    pc::Frame frame_;
    pc::Frame shown_;
    std::vector<std::uint8_t> rgba_;
};

// Speaker to Web Audio: the shared synthesis at 48 kHz, handed to the page (page.audioPush).
class WebAudio {
  public:
    explicit WebAudio(std::int64_t t0_ns) : synth_(t0_ns) {}
    // Take the speaker's changes up to virtual time v_ns, render and hand them on.
    void feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns);
    bool busy() const { return !quiet_; }
    std::int64_t queued_ns() const;

  private:
    pc::SpeakerSynth synth_;
    bool quiet_ = true;
    std::vector<std::int16_t> out_;
};

class WebHost final : public pc::Host {
  public:
    explicit WebHost(std::optional<pc::KeyCode> scroll_lock_key);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    void start(pc::Machine& m);
    void on_deadline(pc::Machine& m) override;
    void on_idle_wait(pc::Machine& m) override;
    // The run is over: the last picture, and no more keys taken from the page.
    void finish(pc::Machine& m);

    // From the page's key handler: a key went down or up (repeats already dropped).
    void key_event(const pc::KeyCode& key, bool down);

  private:
    // Post the keys that came; before_posting: the program waited for a key, so virtual
    // time first moves on to the page's clock.
    bool post_keys(pc::Machine& m, bool before_posting);
    void pass_on(pc::Machine& m, std::int64_t v);
    void show(pc::Machine& m, std::int64_t r, bool force);
    // Wait w out, yielding to the browser, keys posted as they come; true when a key came.
    bool wait(pc::Wait w, pc::Machine& m, bool before_posting = false);
    // Quiet long enough: until when to sleep.
    std::optional<std::int64_t> quiet_sleep(std::int64_t r) const;
    // Sleep until the page's clock reaches until_r_ns or a key comes, then virtual time up
    // to the page's clock.
    void sleep(pc::Machine& m, std::int64_t until_r_ns);
    bool shown_something(pc::Machine& m) const;

    struct PendingKey {
        pc::KeyCode key;
        bool down;
    };

    std::optional<pc::KeyCode> scroll_lock_key_;
    std::optional<pc::Pacer> pacer_;
    std::optional<WebAudio> audio_;
    std::vector<PendingKey> keys_;
    Canvas canvas_;
    std::int64_t next_deadline_ns_ = 0;
    std::uint64_t shown_generation_ = ~std::uint64_t{0};
    std::uint64_t start_generation_ = 0;
    std::int64_t last_present_r_ns_ = 0;
    std::int64_t last_yield_r_ns_ = 0;
    bool present_pending_ = false;
    bool sound_started_ = false;
    bool leds_changed_ = false;
    std::uint8_t first_leds_ = 0;
    std::uint8_t shown_leds_ = 0xFF;
    // Since when nothing was shown, sounded or lit and no key came (the page's clock).
    std::int64_t quiet_since_r_ns_ = 0;
    std::uint64_t active_generation_ = 0;
    std::uint8_t active_leds_ = 0;
};

// The page's clock (performance.now) in nanoseconds.
std::int64_t page_now_ns();
// Hand control to the browser for `ms` (0: only what is waiting runs); true when a key came.
bool page_wait(double ms);

}  // namespace web
