// The web page's host: the browser's clock, its keys, the canvas, Web Audio, lamps for the
// lock lights.
//
// One thread runs the program, as everywhere; where it waits (a tick ahead of the page's
// clock, or for a key) it yields to the browser through ASYNCIFY (page.wait in jox.js), so
// an idle page sleeps in the browser's own timers. It runs the desktop's live loop
// (host/live/loop.h) on its hooks: free until the program first shows something, then up
// to a tick ahead; while sound plays the Web Audio queue paces virtual time instead. Keys
// go to the machine as they come and end a wait at once while the lead is below its bound;
// quiet for a second, the page sleeps a second at a time and then brings virtual time up
// to its clock.
//
// Keys: KeyboardEvent.code through the table every host shares (pc/usb_keys.h); the
// browser's repeats are dropped, since the emulated keyboard repeats on virtual time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/live/loop.h"
#include "host/live/sound_feed.h"
#include "pc/key_names.h"
#include "pc/machine.h"
#include "pc/video_render.h"

namespace web {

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

// Web Audio as the sound feed's queue: buffers on the audio context's timeline
// (page.audioPush), at 48 kHz.
class WebAudio final : public live::SoundSink {
  public:
    std::int64_t queued_ns() const override;
    void push(std::span<const std::int16_t> samples) override;
    // No sound yet (no gesture) or none at all: nothing can be heard.
    bool running() const override;
};

class WebHost final : public pc::Host, private live::Hooks {
  public:
    explicit WebHost(std::optional<pc::KeyCode> scroll_lock_key);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    void start(pc::Machine& m);
    void on_deadline(pc::Machine& m) override { loop_.on_deadline(m); }
    void on_idle_wait(pc::Machine& m) override;
    // The run is over: the last picture, and no more keys taken from the page.
    void finish(pc::Machine& m);

    // From the page's key handler: a key went down or up (repeats already dropped).
    void key_event(const pc::KeyCode& key, bool down);

  private:
    // The live loop's hooks.
    std::int64_t real_ns() const override;
    // Post the keys that came; true when some did.
    bool post_waiting(pc::Machine& m) override;
    // Yield to the browser for wait_ns, keys posted as they come.
    void wait_input(pc::Machine& m, std::int64_t wait_ns) override;
    // Running ahead or behind without a wait: the page still takes its events.
    void look_for_input(pc::Machine& m, std::int64_t r) override;
    bool can_present(const pc::VideoAdapter& /*video*/) override { return true; }
    void present(const pc::VideoAdapter& video, bool /*repaint*/) override {
        canvas_.present(video);
    }
    void lights(std::uint8_t leds) override;
    live::SoundFeed* sound() override { return sound_ ? &*sound_ : nullptr; }
    // Each wake-up costs a page far more than the desktop: while sound plays the page waits
    // from 28 ms queued (a wake-up each 14 ms or so; the queue stays under about 40 ms), and
    // quiet it sleeps a second at a time (a key ends the sleep at once; what the program does
    // by itself meanwhile, the screen saver after its minute, shows at most a second late).
    std::int64_t sound_wait_at_ns() const override { return kPageSoundWaitAt_ns; }
    std::int64_t longest_sleep_ns() const override { return kPageLongestSleep_ns; }
    static constexpr std::int64_t kPageSoundWaitAt_ns = 28 * pc::kMillisecond_ns;
    static constexpr std::int64_t kPageLongestSleep_ns = pc::kSecond_ns;

    struct PendingKey {
        pc::KeyCode key;
        bool down;
    };

    std::optional<pc::KeyCode> scroll_lock_key_;
    live::Loop loop_{*this};
    WebAudio audio_;
    std::optional<live::SoundFeed> sound_;
    std::vector<PendingKey> keys_;
    Canvas canvas_;
    std::int64_t last_yield_r_ns_ = 0;
    std::uint8_t shown_leds_ = 0xFF;
};

// The page's clock (performance.now) in nanoseconds.
std::int64_t page_now_ns();
// Hand control to the browser for `ms` (0: only what is waiting runs); true when a key came.
bool page_wait(double ms);

}  // namespace web
