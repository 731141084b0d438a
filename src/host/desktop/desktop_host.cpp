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

constexpr std::int64_t kStep_ns = pc::kHostStep_ns;
// At most 60 presents a second.
constexpr std::int64_t kFrame_ns = 16'666'667;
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
      window_(parts_.settings.windowed, parts_.wayland, parts_.settings.kwin_rule) {
    term_keys_.set_layout(parts_.layout);
    if (!parts_.settings.timing_file.empty()) {
        std::string error;
        timing_ = open_timing_file(parts_.settings.timing_file, error);
        if (timing_ == nullptr) std::fprintf(stderr, "jox: JOX_TIMING_FILE: %s\n", error.c_str());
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

void DesktopHost::check_signal() {
    if (g_stop_signal == 0) return;
    // The program ends with 128 + the signal's number, vector 9 put back on the way.
    stop_signal_ = static_cast<int>(g_stop_signal);
    throw pc::HostStop{128 + stop_signal_};
}

void DesktopHost::start(pc::Machine& m) {
    pacer_.emplace(m.now_ns(), real_ns());
    quiet_since_r_ns_ = real_ns();
    active_generation_ = m.video_adapter().generation();
    first_leds_ = m.keyboard_leds();
    start_generation_ = m.video_adapter().generation();
    m.set_host_deadline(m.now_ns() + kStep_ns);
    next_deadline_ns_ = m.now_ns() + kStep_ns;
    // With no terminal the text pages appear in the window from the start.
    if (parts_.tty == nullptr && parts_.display) open_window();
    // Nobody can type: the font prompt is answered as Enter answers it (the program then
    // ends through its own font failure), and every key wait with Enter too.
    if (nobody_types()) queued_.push(kAnswer);
    show(m, real_ns(), Present::now);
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
    shown_generation_ = ~std::uint64_t{0};
}

void DesktopHost::on_deadline(pc::Machine& m) {
    check_signal();
    const std::int64_t r = real_ns();
    std::int64_t v = m.now_ns();
    if (auto target = pacer_->jump_target(v, r)) {
        m.set_host_deadline(*target + kStep_ns);
        next_deadline_ns_ = *target + kStep_ns;
        m.advance_to(*target);
        v = m.now_ns();
    }
    queued_.feed(m);
    pass_on(m, v);
    if (pacer_->running_ahead() && shown_something(m)) pacer_->start_pacing(v, r);
    show(m, r, Present::at_frame_rate);
    bool waited = false;
    if (parts_.audio != nullptr &&
        pc::paced_by_sound(parts_.audio->busy(), parts_.audio->queued_ns())) {
        // Sound plays: the sound card's clock paces virtual time, by the queue.
        const std::int64_t queued = parts_.audio->queued_ns();
        if (pc::sound_wait_due(queued)) {
            wait(pc::sound_wait(r, queued), m);
            waited = true;
        }
        pacer_->resync(m.now_ns(), real_ns());
    } else if (auto until = quiet_sleep(r)) {
        sleep(m, *until);
        waited = true;
    } else if (auto w = pacer_->clock_wait(v, r)) {
        wait(*w, m);
        waited = true;
    }
    if (!waited && r - last_pump_r_ns_ >= kStep_ns) {
        // Behind, barely ahead or running ahead: no wait, but keys still come in.
        had_input_ = false;
        pump(m, 0);
    }
    next_deadline_ns_ = m.now_ns() + kStep_ns;
    m.set_host_deadline(next_deadline_ns_);
}

bool DesktopHost::nobody_types() const {
    // A terminal that has hung up types nothing more either.
    return (parts_.tty == nullptr || parts_.tty->hung_up()) && !window_.shown();
}

bool DesktopHost::shown_something(pc::Machine& m) const {
    return m.video_adapter().generation() != start_generation_ || sound_started_ || leds_changed_;
}

void DesktopHost::on_idle_wait(pc::Machine& m) {
    check_signal();
    if (queued_.feed(m)) return;  // a pasted line goes on at once
    if (nobody_types()) {
        // No window and no terminal: a key, as someone would press one to go on.
        if (++answers_ > kMaxAnswers) throw NoInput{};
        queued_.push(kAnswer);
        queued_.feed(m);
        return;
    }
    const std::int64_t v = m.now_ns();
    pass_on(m, v);
    // Someone is to answer: from here on real time counts.
    pacer_->start_pacing(v, real_ns());
    show(m, real_ns(), Present::now);
    if (auto until = quiet_sleep(real_ns())) {
        sleep(m, *until);
        return;
    }
    const std::int64_t deadline = std::max(next_deadline_ns_, v);
    const bool input = wait(pc::Wait{pacer_->due_ns(deadline)}, m, /*before_posting=*/true);
    if (!input) {
        // Nothing typed: time moves on to the deadline (no further than real time).
        const std::int64_t to = std::clamp(pacer_->virtual_at(real_ns()), v, deadline);
        if (to > m.now_ns()) m.advance_to(to);
    }
}

void DesktopHost::pass_on(pc::Machine& m, std::int64_t v) {
    auto events = m.take_speaker_events();
    if (!events.empty()) sound_started_ = true;
    if (parts_.audio != nullptr) parts_.audio->feed(events, v);
    const std::uint8_t leds = m.keyboard_leds();
    if (leds != first_leds_) leds_changed_ = true;
    if (leds_changed_ && parts_.lights != nullptr) parts_.lights->set(leds);
    // Anything shown, sounded or lit keeps the host awake for a while.
    const std::uint64_t generation = m.video_adapter().generation();
    if (!events.empty() || (parts_.audio != nullptr && parts_.audio->busy()) ||
        leds != active_leds_ || generation != active_generation_) {
        quiet_since_r_ns_ = real_ns();
        active_leds_ = leds;
        active_generation_ = generation;
    }
}

std::optional<std::int64_t> DesktopHost::quiet_sleep(std::int64_t r) const {
    if (pacer_->running_ahead() || present_pending_ || nobody_types()) return std::nullopt;
    return pc::sleep_until(quiet_since_r_ns_, r, next_hold_r_ns_);
}

void DesktopHost::sleep(pc::Machine& m, std::int64_t until_r_ns) {
    asleep_ = true;
    // A key that comes meanwhile is posted at the virtual time real time has reached.
    wait(pc::Wait{until_r_ns}, m, /*before_posting=*/true);
    asleep_ = false;
    // Virtual time up to real time in one step: what the program waited for is due now.
    const std::int64_t to = pacer_->virtual_at(real_ns());
    if (to > m.now_ns()) m.advance_to(to);
}

void DesktopHost::show(pc::Machine& m, std::int64_t r, Present when) {
    const pc::VideoAdapter& video = m.video_adapter();
    const bool text = video.mode().text;
    if (text && parts_.tty != nullptr) {
        window_.hide();
        int columns = 0;
        int rows = 0;
        parts_.tty->size(columns, rows);
        const std::string out = screen_.update(video, columns, rows);
        if (!out.empty()) parts_.tty->write(out);
        return;
    }
    if (!parts_.display) return;
    if (!window_.shown()) open_window();
    if (video.generation() == shown_generation_ && !force_present_) return;
    if (when == Present::at_frame_rate && r - last_present_r_ns_ < kFrame_ns) {
        present_pending_ = true;
        return;
    }
    window_.present(video, force_present_);
    shown_generation_ = video.generation();
    present_pending_ = false;
    force_present_ = false;
    last_present_r_ns_ = real_ns();
    log_timing(last_present_r_ns_);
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

bool DesktopHost::wait(pc::Wait w, pc::Machine& m, bool before_posting) {
    had_input_ = false;
    for (;;) {
        check_signal();
        const std::int64_t r = real_ns();
        if (w.by_sound && had_input_ && parts_.audio != nullptr) {
            w = pc::sound_wait(r, parts_.audio->queued_ns());
        }
        if (present_pending_ && r - last_present_r_ns_ >= kFrame_ns) show(m, r, Present::now);
        if (auto esc = term_keys_.deadline_ns(); esc && r >= *esc) {
            handle_terminal(m, before_posting);
        }
        if (w.over(r, had_input_)) return had_input_;
        std::int64_t until = w.next_look_r_ns(had_input_);
        if (present_pending_) until = std::min(until, last_present_r_ns_ + kFrame_ns);
        if (auto esc = term_keys_.deadline_ns()) until = std::min(until, *esc);
        pump(m, timeout_ms(until - r), before_posting);
    }
}

void DesktopHost::pump(pc::Machine& m, int wait_ms, bool before_posting) {
    last_pump_r_ns_ = real_ns();
    before_posting_ = before_posting;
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
        if (parts_.tty->wait_input(wait_ms)) handle_terminal(m, before_posting);
        // The compositor's pings are answered while the terminal shows the text modes.
        if (WaylandInput in; !window_.wait(0, in)) SDL_PumpEvents();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
}

void DesktopHost::hold_windows() {
    const std::int64_t r = real_ns();
    // Asleep, a look due soon is taken at this wake-up instead of one of its own.
    if (!pc::look_due(r, next_hold_r_ns_, asleep_)) return;
    // Lost focus, lowered, covered, minimized, unmapped: taken back within a second, as
    // often as needed. While another client holds the keyboard, nothing until the next try.
    const HoldState state = window_.hold();
    next_hold_r_ns_ = r + (state == HoldState::repairing    ? kHoldAgain_ns
                           : state == HoldState::other_grab ? kHoldOtherGrab_ns
                                                            : kHold_ns);
}

void DesktopHost::input_came(pc::Machine& m) {
    if (!had_input_ && before_posting_) {
        // The program has been waiting for a key (or the host slept): its virtual time
        // stood still, so the key comes at the virtual time that real time has reached.
        const std::int64_t now_v = pacer_->virtual_at(real_ns());
        if (now_v > m.now_ns()) m.advance_to(now_v);
    }
    had_input_ = true;
    quiet_since_r_ns_ = real_ns();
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
                    force_present_ = true;
                    present_pending_ = true;
                    break;
                default:
                    break;  // close requests (Alt+F4 among them) are ignored
            }
            return;
        case SDL_DISPLAYEVENT:
            // A monitor plugged in or out: each display has its window.
            window_.displays_changed();
            force_present_ = true;
            present_pending_ = true;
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
    input_came(m);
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
    if (in.redraw) {
        force_present_ = true;
        present_pending_ = true;
    }
}

void DesktopHost::handle_terminal(pc::Machine& m, bool before_posting) {
    before_posting_ = before_posting;
    strokes_.clear();
    const auto bytes = parts_.tty->read_available();
    term_keys_.feed(bytes, real_ns(), strokes_);
    term_keys_.expire(real_ns(), strokes_);
    if (strokes_.empty()) return;
    input_came(m);
    for (const TermStroke& s : strokes_) queued_.push(s);
    queued_.feed(m);
}

void DesktopHost::finish(pc::Machine& m) {
    if (parts_.audio != nullptr) parts_.audio->feed(m.take_speaker_events(), m.now_ns());
    const pc::VideoAdapter& video = m.video_adapter();
    if (video.mode().text && parts_.tty != nullptr) {
        int columns = 0;
        int rows = 0;
        parts_.tty->size(columns, rows);
        parts_.tty->write(screen_.update(video, columns, rows));
    }
    window_.hide();
    if (timing_ != nullptr && parts_.audio != nullptr) {
        std::fprintf(timing_,
                     "# sound queued at most %lld us, new sound waited at most %lld us, %d "
                     "underruns\n",
                     static_cast<long long>(parts_.audio->most_held_ns() / 1000),
                     static_cast<long long>(parts_.audio->most_queued_ns() / 1000),
                     parts_.audio->underruns());
    }
}

std::string DesktopHost::terminal_restore() const {
    return screen_.restore();
}

}  // namespace desktop
