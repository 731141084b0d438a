#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <limits>

#include "pc/usb_keys.h"
#include "pc/video.h"

// The page's side of the host (jox.js): Module.page.
// clang-format off
EM_JS(void, js_present, (const std::uint8_t* rgba, int width, int height, int x, int y, int w,
                        int h), {
    Module.page.present(HEAPU8.subarray(rgba, rgba + w * h * 4), width, height, x, y, w, h);
});
EM_JS(void, js_lights, (int pattern), { Module.page.lights(pattern); });
EM_JS(int, js_wait, (double ms), {
    return Asyncify.handleSleep(function(wakeUp) { Module.page.wait(ms, wakeUp); });
});
EM_JS(void, js_wake, (), { Module.page.wake(); });
EM_JS(int, js_audio_running, (), { return Module.page.audioRunning() ? 1 : 0; });
EM_JS(double, js_audio_queued_ms, (), { return Module.page.audioQueuedMs(); });
EM_JS(void, js_audio_push, (const std::int16_t* samples, int count), {
    Module.page.audioPush(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
// clang-format on

namespace web {

namespace {

constexpr std::int64_t kStepNs = pc::kHostStep_ns;
// At most 60 pictures a second.
constexpr std::int64_t kFrameNs = 16'666'667;
// Running ahead (the start-up calibration) the page still gets the browser back this often.
constexpr std::int64_t kYieldNs = 50'000'000;
// Sound queued beyond this is late already: the part before is skipped.
constexpr std::int64_t kMostQueuedNs = 60'000'000;
// While sound plays the page waits once the queue holds this, down to what is kept
// (pc::kSoundKept_ns): a wake-up each 14 ms or so where the desktop's figure would give one
// each 8 ms, since each wake-up costs a page more than the desktop. The queue stays under
// about 40 ms (this and a step, which a cleared screen makes about 15 ms).
constexpr std::int64_t kSoundWaitAtNs = 28'000'000;
constexpr std::uint16_t kScrollLockCode = 0x46;

WebHost* g_host = nullptr;

EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void*) {
    if (g_host == nullptr) return EM_FALSE;
    if (e->repeat) return EM_TRUE;  // the emulated keyboard repeats by itself
    const auto usage = pc::usage_for_name(e->code);
    if (!usage) return EM_TRUE;
    const auto key = pc::set1_for_usage(*usage);
    if (!key) return EM_TRUE;
    g_host->key_event(*key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;  // no browser action of its own (with the keyboard locked: none at all)
}

void listen(bool on) {
    const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(target, nullptr, EM_TRUE, on ? on_key : nullptr);
    emscripten_set_keyup_callback(target, nullptr, EM_TRUE, on ? on_key : nullptr);
}

}  // namespace

std::int64_t page_now_ns() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1'000'000.0);
}

bool page_wait(double ms) {
    return js_wait(std::max(0.0, ms)) != 0;
}

void box_to_rgba(const pc::Frame& frame, const pc::FrameBox& box, std::vector<std::uint8_t>& rgba) {
    rgba.resize(static_cast<std::size_t>(box.x1 - box.x0) *
                static_cast<std::size_t>(box.y1 - box.y0) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = box.y0; y < box.y1; ++y) {
        const std::uint32_t* row = frame.rgb.data() + static_cast<std::size_t>(y) *
                                                          static_cast<std::size_t>(frame.width_px);
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint32_t p = row[x];
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = 0xFF;
            out += 4;
        }
    }
}

void Canvas::present(const pc::VideoAdapter& video) {
    pc::render_into(video, frame_);
    pc::FrameBox box{0, 0, frame_.width_px, frame_.height_px};
    if (frame_.width_px == shown_.width_px && frame_.height_px == shown_.height_px) {
        box = pc::changed_box(frame_, shown_);
        if (box.empty()) return;
    }
    box_to_rgba(frame_, box, rgba_);
    js_present(rgba_.data(), frame_.width_px, frame_.height_px, box.x0, box.y0, box.x1 - box.x0,
               box.y1 - box.y0);
    std::swap(frame_, shown_);
}

// --- sound ---

void WebAudio::feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns) {
    synth_.add(events);
    if (v_ns <= synth_.rendered_ns()) return;
    if (js_audio_running() == 0) {
        // The page has no sound yet (no gesture) or none at all: nothing can be heard, and
        // the page's clock paces virtual time.
        synth_.skip_to(v_ns);
        quiet_ = true;
        return;
    }
    if (quiet_) {
        if (synth_.quiet()) {
            synth_.skip_to(v_ns);
            return;
        }
        quiet_ = false;
        const std::int64_t pad_ns = kCushionNs - queued_ns();
        if (pad_ns > 0) {
            out_.assign(static_cast<std::size_t>(pad_ns * pc::kSynthRate_hz / 1'000'000'000), 0);
            js_audio_push(out_.data(), static_cast<int>(out_.size()));
        }
    }
    if (v_ns - synth_.rendered_ns() > kMostQueuedNs) synth_.skip_to(v_ns - kCushionNs);
    out_.clear();
    synth_.render_to(v_ns, out_);
    if (!out_.empty()) js_audio_push(out_.data(), static_cast<int>(out_.size()));
    if (synth_.quiet()) quiet_ = true;
}

std::int64_t WebAudio::queued_ns() const {
    return static_cast<std::int64_t>(js_audio_queued_ms() * 1'000'000.0);
}

// --- the host ---

namespace {
// The page has no windows to look at: nothing of its own ends a sleep early.
constexpr std::int64_t kNoLook = std::numeric_limits<std::int64_t>::max();
// Quiet, the page sleeps a second at a time (the desktop's 200 ms would wake it five times
// a second, and each wake-up costs a page far more than the desktop): a key ends the sleep
// at once, and what the program does by itself meanwhile (the screen saver after a minute)
// shows at most a second late.
constexpr std::int64_t kQuietSleepNs = 1'000'000'000;
}  // namespace

WebHost::WebHost(std::optional<pc::KeyCode> scroll_lock_key)
    : scroll_lock_key_(std::move(scroll_lock_key)) {
    g_host = this;
    listen(true);
}

WebHost::~WebHost() {
    listen(false);
    g_host = nullptr;
}

void WebHost::key_event(const pc::KeyCode& key, bool down) {
    pc::KeyCode k = key;
    if (scroll_lock_key_ && k.make == scroll_lock_key_->make)
        k = pc::set1_for_code(kScrollLockCode);
    keys_.push_back({k, down});
    js_wake();
}

void WebHost::start(pc::Machine& m) {
    pacer_.emplace(m.now_ns(), page_now_ns());
    quiet_since_r_ns_ = page_now_ns();
    active_generation_ = m.video_adapter().generation();
    audio_.emplace(m.now_ns());
    first_leds_ = m.keyboard_leds();
    start_generation_ = m.video_adapter().generation();
    next_deadline_ns_ = m.now_ns() + kStepNs;
    m.set_host_deadline(next_deadline_ns_);
    last_yield_r_ns_ = page_now_ns();
    show(m, page_now_ns(), true);
}

bool WebHost::shown_something(pc::Machine& m) const {
    return m.video_adapter().generation() != start_generation_ || sound_started_ || leds_changed_;
}

bool WebHost::post_keys(pc::Machine& m, bool before_posting) {
    if (keys_.empty()) return false;
    quiet_since_r_ns_ = page_now_ns();
    if (before_posting) {
        // The program has been waiting (or the host slept): its time stood still, the key
        // comes now.
        const std::int64_t now_v = pacer_->virtual_at(page_now_ns());
        if (now_v > m.now_ns()) m.advance_to(now_v);
    }
    for (const PendingKey& k : keys_) {
        if (k.down) {
            m.key_press(k.key.make.bytes());
        } else if (!k.key.brk.empty()) {
            m.key_release(k.key.brk.bytes());
        }
    }
    keys_.clear();
    return true;
}

void WebHost::pass_on(pc::Machine& m, std::int64_t v) {
    auto events = m.take_speaker_events();
    if (!events.empty()) sound_started_ = true;
    audio_->feed(events, v);
    const std::uint8_t leds = m.keyboard_leds();
    if (leds != first_leds_) leds_changed_ = true;
    if (leds_changed_ && leds != shown_leds_) {
        js_lights(leds);
        shown_leds_ = leds;
    }
    // Anything shown, sounded or lit keeps the host awake for a while.
    const std::uint64_t generation = m.video_adapter().generation();
    if (!events.empty() || audio_->busy() || leds != active_leds_ ||
        generation != active_generation_) {
        quiet_since_r_ns_ = page_now_ns();
        active_leds_ = leds;
        active_generation_ = generation;
    }
}

std::optional<std::int64_t> WebHost::quiet_sleep(std::int64_t r) const {
    if (pacer_->running_ahead() || present_pending_) return std::nullopt;
    if (!pc::sleep_until(quiet_since_r_ns_, r, kNoLook)) return std::nullopt;
    return r + kQuietSleepNs;
}

void WebHost::sleep(pc::Machine& m, std::int64_t until_r_ns) {
    // A key that comes meanwhile is posted at the virtual time the page's clock reached.
    wait(pc::Wait{until_r_ns}, m, /*before_posting=*/true);
    // Virtual time up to the page's clock in one step.
    const std::int64_t to = pacer_->virtual_at(page_now_ns());
    if (to > m.now_ns()) m.advance_to(to);
}

void WebHost::show(pc::Machine& m, std::int64_t r, bool force) {
    const pc::VideoAdapter& video = m.video_adapter();
    if (video.generation() == shown_generation_) {
        present_pending_ = false;
        return;
    }
    if (!force && r - last_present_r_ns_ < kFrameNs) {
        present_pending_ = true;
        return;
    }
    canvas_.present(video);
    shown_generation_ = video.generation();
    present_pending_ = false;
    last_present_r_ns_ = page_now_ns();
}

bool WebHost::wait(pc::Wait w, pc::Machine& m, bool before_posting) {
    bool key_came = false;
    for (;;) {
        std::int64_t r = page_now_ns();
        if (present_pending_ && r - last_present_r_ns_ >= kFrameNs) show(m, r, true);
        if (post_keys(m, before_posting && !key_came)) key_came = true;
        r = page_now_ns();
        if (w.by_sound && key_came) w = pc::sound_wait(r, audio_->queued_ns());
        if (w.over(r, key_came)) return key_came;
        std::int64_t until = w.next_look_r_ns(key_came);
        if (present_pending_) until = std::min(until, last_present_r_ns_ + kFrameNs);
        page_wait(static_cast<double>(until - r) / 1e6);
        last_yield_r_ns_ = page_now_ns();
    }
}

void WebHost::on_deadline(pc::Machine& m) {
    const std::int64_t r = page_now_ns();
    std::int64_t v = m.now_ns();
    if (auto target = pacer_->jump_target(v, r)) {
        next_deadline_ns_ = *target + kStepNs;
        m.set_host_deadline(next_deadline_ns_);
        m.advance_to(*target);
        v = m.now_ns();
    }
    post_keys(m, false);
    pass_on(m, v);
    if (pacer_->running_ahead() && shown_something(m)) pacer_->start_pacing(v, r);
    show(m, r, false);
    bool waited = false;
    const std::int64_t queued = audio_->queued_ns();
    if (audio_->busy() || queued >= kSoundWaitAtNs) {
        // Sound plays (or what is left is to be waited for): the audio clock paces virtual
        // time, by the queue.
        if (queued >= kSoundWaitAtNs) {
            wait(pc::sound_wait(r, queued), m);
            waited = true;
        }
        pacer_->resync(m.now_ns(), page_now_ns());
    } else if (auto until = quiet_sleep(r)) {
        sleep(m, *until);
        waited = true;
    } else if (auto w = pacer_->clock_wait(v, r)) {
        wait(*w, m);
        waited = true;
    }
    if (!waited && page_now_ns() - last_yield_r_ns_ >= kYieldNs) {
        // Running ahead or behind without a wait: the page still takes its events.
        page_wait(0);
        last_yield_r_ns_ = page_now_ns();
        post_keys(m, false);
    }
    next_deadline_ns_ = m.now_ns() + kStepNs;
    m.set_host_deadline(next_deadline_ns_);
}

void WebHost::on_idle_wait(pc::Machine& m) {
    const std::int64_t v = m.now_ns();
    if (post_keys(m, false)) return;
    pass_on(m, v);
    // Someone is to answer: from here on the page's clock counts.
    pacer_->start_pacing(v, page_now_ns());
    show(m, page_now_ns(), true);
    if (auto until = quiet_sleep(page_now_ns())) {
        sleep(m, *until);
        return;
    }
    const std::int64_t deadline = std::max(next_deadline_ns_, v);
    if (!wait(pc::Wait{pacer_->due_ns(deadline)}, m, /*before_posting=*/true)) {
        const std::int64_t to = std::clamp(pacer_->virtual_at(page_now_ns()), v, deadline);
        if (to > m.now_ns()) m.advance_to(to);
    }
}

void WebHost::finish(pc::Machine& m) {
    listen(false);
    audio_->feed(m.take_speaker_events(), m.now_ns());
    show(m, page_now_ns(), true);
}

}  // namespace web
