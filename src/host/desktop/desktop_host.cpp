#include "host/desktop/desktop_host.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/desktop/keyboard/keymap.h"
#include "host/desktop/timing_file.h"
#include "pc/clock.h"
#include "pc/video.h"

namespace desktop {

namespace {

constexpr std::int64_t kStep_ns = live::kHostStep_ns;
// A key that has not reached the screen within this time is not timed.
constexpr std::int64_t kTimingGiveUp_ns = pc::kSecond_ns;
// How often the windows are looked at (shown, on top, focused, grabbed): twice a second, so
// that whatever took them away is undone within a second; again soon after something had
// to be put back; once a second while another client holds the keyboard.
constexpr std::int64_t kHold_ns = pc::kSecond_ns / 2;
// Under XWayland: how often the keyboard grab is taken anew while focused.
constexpr std::int64_t kGrabRetry_ns = pc::kSecond_ns;
constexpr std::int64_t kHoldAgain_ns = 100 * pc::kMillisecond_ns;
constexpr std::int64_t kHoldOtherGrab_ns = pc::kSecond_ns;
// Scroll Lock's bytes, for the key that stands in for it.
constexpr std::uint16_t kScrollLockCode = 0x46;
// What the host types itself when nobody can: Enter.
constexpr TermStroke kAnswer{0x1C};
// Key waits it answers before it gives up (the program's own pages need three at most).
constexpr int kMaxAnswers = 8;

int timeout_ms(std::int64_t ns) {
    if (ns <= 0) return 0;
    return static_cast<int>(
        std::min<std::int64_t>((ns + pc::kMillisecond_ns - 1) / pc::kMillisecond_ns, 1000));
}

}  // namespace

DesktopHost::DesktopHost(HostParts parts)
    : parts_(std::move(parts)),
      loop_(*this),
      window_(parts_.settings.windowed, parts_.wayland, parts_.settings.kwin_rule) {
    term_keys_.set_layout(parts_.layout);
    if (!parts_.settings.timing_file.empty()) {
        auto opened = open_timing_file(parts_.settings.timing_file);
        if (opened) {
            timing_ = *opened;
        } else {
            std::fprintf(stderr, "jox: JOX_TIMING_FILE: %s\n", opened.error().c_str());
        }
    }
}

DesktopHost::~DesktopHost() {
    const std::string fault = close_timing_file(timing_, parts_.settings.timing_file);
    if (!fault.empty()) std::fprintf(stderr, "jox: JOX_TIMING_FILE: %s\n", fault.c_str());
}

std::int64_t DesktopHost::real_ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DesktopHost::check() {
    if (g_stop_signal == 0) return;
    // The program ends with 128 + the signal's number, vector 9 put back on the way.
    stop_signal_ = static_cast<int>(g_stop_signal);
    throw pc::HostStop{128 + stop_signal_};
}

void DesktopHost::start(pc::Machine& m) {
    loop_.start(m);
    // With no terminal the text pages appear in the window from the start.
    if (parts_.tty == nullptr && parts_.display) open_window();
    // Nobody can type: the font prompt is answered as Enter answers it (the program then
    // ends through its own font failure), and every key wait with Enter too.
    if (nobody_types()) queued_.push(kAnswer);
    loop_.show_now(m);
}

void DesktopHost::open_window() {
    if (window_.shown()) return;
    if (!window_.show()) return;
    if (parts_.x11 != nullptr) {
        if (unsigned long xid = window_.x11_window()) {
            // Started from a menu or launcher: the desktop's start-up token lets the window
            // come to the front with the focus.
            parts_.x11->activate(xid, parts_.startup_id);
            parts_.startup_id.clear();  // one start-up, ended once
            if (parts_.x11->is_xwayland()) {
                // GNOME honours the grab only when asked first, and only a grab taken after.
                parts_.x11->allow_keyboard_grab(xid);
                window_.grab_keyboard_again();
            }
        }
    }
    loop_.forget_shown();
}

void DesktopHost::on_deadline(pc::Machine& m) {
    loop_.on_deadline(m);
}

void DesktopHost::on_idle_wait(pc::Machine& m) {
    check();
    if (queued_.feed(m)) return;  // a pasted line goes on at once
    if (nobody_types()) {
        // No window and no terminal: a key, as someone would press one to go on.
        if (++answers_ > kMaxAnswers) throw NoInput{};
        queued_.push(kAnswer);
        queued_.feed(m);
        return;
    }
    loop_.on_idle_wait(m);
}

bool DesktopHost::nobody_types() const {
    // A terminal that has hung up types nothing more either.
    return (parts_.tty == nullptr || parts_.tty->hung_up()) && !window_.shown();
}

void DesktopHost::lights(std::uint8_t leds) {
    if (parts_.lights != nullptr) parts_.lights->set(leds);
}

live::SoundFeed* DesktopHost::sound() {
    return parts_.audio != nullptr ? &parts_.audio->sound() : nullptr;
}

bool DesktopHost::can_present(const pc::VideoAdapter& video) {
    if (video.mode().text && parts_.tty != nullptr) {
        // Text modes started from a terminal are drawn there.
        window_.hide();
        const TermSize size = parts_.tty->size();
        const std::string out = screen_.update(video, size.columns, size.rows);
        if (!out.empty()) parts_.tty->write(out);
        return false;
    }
    if (!parts_.display) return false;
    if (!window_.shown()) open_window();
    return true;
}

void DesktopHost::present(const pc::VideoAdapter& video, bool repaint) {
    window_.present(video, repaint);
}

void DesktopHost::wait_input(pc::Machine& m, std::int64_t wait_ns) {
    pump(m, timeout_ms(wait_ns));
}

void DesktopHost::look_for_input(pc::Machine& m, std::int64_t r) {
    if (r - last_pump_r_ns_ >= kStep_ns) pump(m, 0);
}

void DesktopHost::note_key_time(std::int64_t r) {
    // Keys that have waited longer than the probe times are forgotten: a storm of keys
    // with nothing shown keeps at most a second of them.
    const auto old = std::find_if(key_times_r_ns_.begin(), key_times_r_ns_.end(),
                                  [&](std::int64_t t) { return r - t <= kTimingGiveUp_ns; });
    key_times_r_ns_.erase(key_times_r_ns_.begin(), old);
    key_times_r_ns_.push_back(r);
}

void DesktopHost::log_timing(std::int64_t presented_r_ns) {
    // The probe does nothing of its own while no key waits to be shown: no write, no
    // flush, no wake-up. Its lines stay in the stream's buffer until the end.
    if (key_times_r_ns_.empty()) return;
    if (timing_ != nullptr) {
        for (std::int64_t t : key_times_r_ns_) {
            if (presented_r_ns - t <= kTimingGiveUp_ns) {
                std::fprintf(timing_, "%lld\n",
                             static_cast<long long>((presented_r_ns - t) / 1000));
            }
        }
    }
    key_times_r_ns_.clear();
}

void DesktopHost::pump(pc::Machine& m, int wait_ms) {
    last_pump_r_ns_ = real_ns();
    if (window_.shown()) {
        window_.service();
        // Under XWayland GNOME's Super+Escape takes a granted grab back without a word to
        // us, so there the grab is let go and taken anew every second while focused (each
        // new one is granted).
        if (parts_.x11 != nullptr && parts_.x11->is_xwayland() && window_.focused() &&
            last_pump_r_ns_ - last_grab_try_r_ns_ >= kGrabRetry_ns) {
            last_grab_try_r_ns_ = last_pump_r_ns_;
            window_.grab_keyboard_again();
        }
        hold_windows();
        const int ms = std::min(wait_ms, timeout_ms(next_hold_r_ns_ - real_ns()));
        if (WaylandInput in; window_.wait(ms, in)) {
            handle_wayland(m, in);
        } else {
            SDL_Event ev;
            if (SDL_WaitEventTimeout(&ev, ms) != 0) {
                handle_event(m, ev);
                while (SDL_PollEvent(&ev) != 0) handle_event(m, ev);
            }
        }
        hold_windows();
        // Typed-ahead terminal bytes are of no use to a graphics screen.
        if (parts_.tty != nullptr) parts_.tty->read_available();
        queued_.clear();
    } else if (parts_.tty != nullptr && !parts_.tty->hung_up()) {
        if (parts_.tty->wait_input(wait_ms)) handle_terminal(m);
        // The compositor's pings are answered while the terminal shows the text modes.
        if (WaylandInput in; !window_.wait(0, in)) SDL_PumpEvents();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
}

void DesktopHost::hold_windows() {
    const std::int64_t r = real_ns();
    // Asleep, a look due soon is taken at this wake-up instead of one of its own.
    if (!live::look_due(r, next_hold_r_ns_, loop_.asleep())) return;
    // Lost focus, lowered, covered, minimized, unmapped: taken back within a second, as
    // often as needed. While another client holds the keyboard, nothing until the next try.
    const HoldState state = window_.hold();
    next_hold_r_ns_ = r + (state == HoldState::repairing    ? kHoldAgain_ns
                           : state == HoldState::other_grab ? kHoldOtherGrab_ns
                                                            : kHold_ns);
}

void DesktopHost::handle_event(pc::Machine& m, const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (ev.key.repeat != 0) return;  // the emulated keyboard repeats by itself
            handle_key(m, static_cast<int>(ev.key.keysym.scancode), ev.type == SDL_KEYDOWN);
            return;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED:
                    // SDL lets the grabs go on focus changes: the windows are held again now
                    // (a focus gain takes the grab anew, as XWayland and Wayland need).
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                        window_.grab_keyboard_again();
                    } else {
                        window_.grab_lost();
                    }
                    next_hold_r_ns_ = 0;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    loop_.repaint();
                    break;
                default:
                    break;  // close requests (Alt+F4 among them) are ignored
            }
            return;
        case SDL_SYSWMEVENT:
            // One of our X windows may have been taken (the window only passes those on).
            next_hold_r_ns_ = 0;
            return;
        case SDL_DISPLAYEVENT:
            // A monitor plugged in or out: each display has its window.
            window_.displays_changed();
            loop_.repaint();
            next_hold_r_ns_ = 0;
            return;
        default:
            return;  // SDL_QUIT included: only the program's own way out ends it
    }
}

void DesktopHost::handle_key(pc::Machine& m, int usage, bool pressed) {
    auto key = set1_for_usage(usage);
    if (!key) return;
    const auto& stand_in = parts_.settings.scroll_lock_key;
    if (stand_in && key->make == stand_in->make) *key = set1_for_code(kScrollLockCode);
    loop_.input_came(m);
    if (pressed) {
        if (timing_ != nullptr) note_key_time(real_ns());
        m.key_press(key->make.bytes());
    } else if (!key->brk.empty()) {
        m.key_release(key->brk.bytes());
    }
}

void DesktopHost::handle_wayland(pc::Machine& m, const WaylandInput& in) {
    for (const WaylandInput::Key& k : in.keys) handle_key(m, k.usage, k.pressed);
    // A focus change is looked at at once (each focus gain has asked for that window's
    // shortcuts already); a window made or resized gets the whole picture.
    if (in.focus_changed) next_hold_r_ns_ = 0;
    if (in.redraw) loop_.repaint();
}

void DesktopHost::handle_terminal(pc::Machine& m) {
    strokes_.clear();
    const auto bytes = parts_.tty->read_available();
    term_keys_.feed(bytes, real_ns(), strokes_);
    term_keys_.expire(real_ns(), strokes_);
    if (strokes_.empty()) return;
    loop_.input_came(m);
    for (const TermStroke& s : strokes_) queued_.push(s);
    queued_.feed(m);
}

void DesktopHost::finish(pc::Machine& m) {
    if (parts_.audio != nullptr) parts_.audio->sound().feed(m.take_speaker_events(), m.now_ns());
    const pc::VideoAdapter& video = m.video_adapter();
    if (video.mode().text && parts_.tty != nullptr) {
        const TermSize size = parts_.tty->size();
        parts_.tty->write(screen_.update(video, size.columns, size.rows));
    }
    window_.hide();
    if (timing_ != nullptr && parts_.audio != nullptr) {
        const live::SoundFeed& sound = parts_.audio->sound();
        std::fprintf(timing_,
                     "# sound queued at most %lld us, new sound waited at most %lld us, %d "
                     "underruns\n",
                     static_cast<long long>(sound.most_held_ns() / 1000),
                     static_cast<long long>(sound.most_queued_ns() / 1000), sound.underruns());
    }
}

std::string DesktopHost::terminal_restore() const {
    return screen_.restore();
}

}  // namespace desktop
