#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>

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

// Running ahead (the start-up calibration) the page still gets the browser back this often.
constexpr std::int64_t kYieldNs = 50'000'000;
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

std::int64_t WebAudio::queued_ns() const {
    return static_cast<std::int64_t>(js_audio_queued_ms() * 1'000'000.0);
}

void WebAudio::push(std::span<const std::int16_t> samples) {
    if (!samples.empty()) js_audio_push(samples.data(), static_cast<int>(samples.size()));
}

bool WebAudio::running() const {
    return js_audio_running() != 0;
}

// --- the host ---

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

std::int64_t WebHost::real_ns() const {
    return page_now_ns();
}

void WebHost::start(pc::Machine& m) {
    loop_.start(m);
    sound_.emplace(audio_, m.now_ns());
    last_yield_r_ns_ = page_now_ns();
    loop_.show_now(m);
}

bool WebHost::post_waiting(pc::Machine& m) {
    if (keys_.empty()) return false;
    loop_.input_came(m);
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

void WebHost::wait_input(pc::Machine& m, std::int64_t wait_ns) {
    page_wait(static_cast<double>(wait_ns) / 1e6);
    last_yield_r_ns_ = page_now_ns();
    post_waiting(m);
}

void WebHost::look_for_input(pc::Machine& m, std::int64_t /*r*/) {
    if (page_now_ns() - last_yield_r_ns_ < kYieldNs) return;
    page_wait(0);
    last_yield_r_ns_ = page_now_ns();
    post_waiting(m);
}

void WebHost::lights(std::uint8_t leds) {
    if (leds == shown_leds_) return;
    js_lights(leds);
    shown_leds_ = leds;
}

void WebHost::on_idle_wait(pc::Machine& m) {
    if (post_waiting(m)) return;
    loop_.on_idle_wait(m);
}

void WebHost::finish(pc::Machine& m) {
    listen(false);
    sound_->feed(m.take_speaker_events(), m.now_ns());
    loop_.show_now(m);
}

}  // namespace web
