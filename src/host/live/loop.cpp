#include "host/live/loop.h"

#include <algorithm>

#include "pc/video.h"

namespace live {

namespace {

// At most 60 presents a second.
constexpr std::int64_t kFrame_ns = 16'666'667;

}  // namespace

void Loop::start(pc::Machine& m) {
    const std::int64_t r = hooks_.real_ns();
    pacer_.emplace(m.now_ns(), r);
    quiet_since_r_ns_ = r;
    active_generation_ = m.video_adapter().generation();
    start_generation_ = active_generation_;
    first_leds_ = m.keyboard_leds();
    next_deadline_ns_ = m.now_ns() + kHostStep_ns;
    m.set_host_deadline(next_deadline_ns_);
}

void Loop::on_deadline(pc::Machine& m) {
    hooks_.check();
    if (catching_up_) {
        // Virtual time moves up to real time for a key that is on its way in: sound and
        // lights go on, and the key goes in as soon as time has caught up.
        pass_on(m, m.now_ns());
        next_deadline_ns_ = m.now_ns() + kHostStep_ns;
        m.set_host_deadline(next_deadline_ns_);
        return;
    }
    const std::int64_t r = hooks_.real_ns();
    std::int64_t v = m.now_ns();
    if (auto target = pacer_->jump_target(v, r)) {
        next_deadline_ns_ = *target + kHostStep_ns;
        m.set_host_deadline(next_deadline_ns_);
        m.advance_to(*target);
        v = m.now_ns();
    }
    hooks_.post_waiting(m);
    pass_on(m, v);
    if (pacer_->running_ahead() && shown_something(m)) pacer_->start_pacing(v, r);
    show(m, r, Present::at_frame_rate);
    bool waited = false;
    SoundFeed* sound = hooks_.sound();
    const std::int64_t wait_at = hooks_.sound_wait_at_ns();
    if (sound != nullptr && paced_by_sound(sound->busy(), sound->queued_ns(), wait_at)) {
        // Sound plays: the sound output's clock paces virtual time, by the queue.
        const std::int64_t queued = sound->queued_ns();
        if (sound_wait_due(queued, wait_at)) {
            wait(sound_wait(r, queued), m);
            waited = true;
        }
        pacer_->resync(m.now_ns(), hooks_.real_ns());
    } else if (auto until = quiet_sleep(r)) {
        sleep(m, *until);
        waited = true;
    } else if (auto w = pacer_->clock_wait(v, r)) {
        wait(*w, m);
        waited = true;
    }
    // Behind, barely ahead or running ahead: no wait, but keys still come in.
    if (!waited) hooks_.look_for_input(m, r);
    next_deadline_ns_ = m.now_ns() + kHostStep_ns;
    m.set_host_deadline(next_deadline_ns_);
}

void Loop::on_idle_wait(pc::Machine& m) {
    const std::int64_t v = m.now_ns();
    pass_on(m, v);
    // Someone is to answer: from here on real time counts.
    pacer_->start_pacing(v, hooks_.real_ns());
    show_now(m);
    if (auto until = quiet_sleep(hooks_.real_ns())) {
        sleep(m, *until);
        return;
    }
    const std::int64_t deadline = std::max(next_deadline_ns_, v);
    const bool input = wait(Wait{pacer_->due_ns(deadline)}, m, /*before_posting=*/true);
    if (!input) {
        // Nothing typed: time moves on to the deadline (no further than real time).
        const std::int64_t to = std::clamp(pacer_->virtual_at(hooks_.real_ns()), v, deadline);
        if (to > m.now_ns()) m.advance_to(to);
    }
}

void Loop::input_came(pc::Machine& m) {
    const bool catch_up = !had_input_ && before_posting_;
    had_input_ = true;
    quiet_since_r_ns_ = hooks_.real_ns();
    if (!catch_up) return;
    // The program has been waiting for a key (or the host slept): its virtual time stood
    // still, so the key comes at the virtual time that real time has reached. The deadlines
    // passed on the way neither wait nor sleep: the key is not in yet.
    const std::int64_t now_v = pacer_->virtual_at(hooks_.real_ns());
    if (now_v <= m.now_ns()) return;
    catching_up_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{catching_up_};
    m.advance_to(now_v);
}

bool Loop::shown_something(pc::Machine& m) const {
    return m.video_adapter().generation() != start_generation_ || sound_started_ || leds_changed_;
}

void Loop::pass_on(pc::Machine& m, std::int64_t v) {
    auto events = m.take_speaker_events();
    if (!events.empty()) sound_started_ = true;
    SoundFeed* sound = hooks_.sound();
    if (sound != nullptr) sound->feed(events, v);
    const std::uint8_t leds = m.keyboard_leds();
    if (leds != first_leds_) leds_changed_ = true;
    if (leds_changed_) hooks_.lights(leds);
    // Anything shown, sounded or lit keeps the host awake for a while.
    const std::uint64_t generation = m.video_adapter().generation();
    if (!events.empty() || (sound != nullptr && sound->busy()) || leds != active_leds_ ||
        generation != active_generation_) {
        quiet_since_r_ns_ = hooks_.real_ns();
        active_leds_ = leds;
        active_generation_ = generation;
    }
}

std::optional<std::int64_t> Loop::quiet_sleep(std::int64_t r) const {
    if (pacer_->running_ahead() || present_pending_ || !hooks_.may_sleep()) return std::nullopt;
    return sleep_until(quiet_since_r_ns_, r, hooks_.next_look_r_ns(), hooks_.longest_sleep_ns());
}

void Loop::sleep(pc::Machine& m, std::int64_t until_r_ns) {
    asleep_ = true;
    // A key that comes meanwhile is posted at the virtual time real time has reached.
    wait(Wait{until_r_ns}, m, /*before_posting=*/true);
    asleep_ = false;
    // Virtual time up to real time in one step: what the program waited for is due now.
    const std::int64_t to = pacer_->virtual_at(hooks_.real_ns());
    if (to > m.now_ns()) m.advance_to(to);
}

void Loop::show(pc::Machine& m, std::int64_t r, Present when) {
    const pc::VideoAdapter& video = m.video_adapter();
    // Nothing to present into, or nothing changed: nothing waits to be shown either.
    if (!hooks_.can_present(video) ||
        (video.generation() == shown_generation_ && !force_present_)) {
        present_pending_ = false;
        return;
    }
    if (when == Present::at_frame_rate && r - last_present_r_ns_ < kFrame_ns) {
        present_pending_ = true;
        return;
    }
    hooks_.present(video, force_present_);
    shown_generation_ = video.generation();
    present_pending_ = false;
    force_present_ = false;
    last_present_r_ns_ = hooks_.real_ns();
    hooks_.presented(last_present_r_ns_);
}

bool Loop::wait(Wait w, pc::Machine& m, bool before_posting) {
    had_input_ = false;
    SoundFeed* sound = hooks_.sound();
    for (;;) {
        hooks_.check();
        const std::int64_t r = hooks_.real_ns();
        if (w.by_sound && had_input_ && sound != nullptr) w = sound_wait(r, sound->queued_ns());
        if (present_pending_ && r - last_present_r_ns_ >= kFrame_ns) show(m, r, Present::now);
        if (auto own = hooks_.own_due_r_ns(); own && r >= *own) {
            before_posting_ = before_posting;
            hooks_.own_due(m);
            before_posting_ = false;
        }
        if (w.over(r, had_input_)) return had_input_;
        std::int64_t until = w.next_look_r_ns(had_input_);
        if (present_pending_) until = std::min(until, last_present_r_ns_ + kFrame_ns);
        if (auto own = hooks_.own_due_r_ns()) until = std::min(until, *own);
        before_posting_ = before_posting;
        hooks_.wait_input(m, until - r);
        before_posting_ = false;
    }
}

}  // namespace live
