// The headless host: posts script events and takes shots at their virtual times.
#include "host/headless/host.h"

#include <algorithm>
#include <utility>

#include "pc/clock.h"

namespace headless {

HeadlessHost::HeadlessHost(EventSource& events, std::span<const Shot> shots, std::int64_t until_ms,
                           ShotWriter write_shot, bool keep_sound, SoundFile* sound)
    : events_(events),
      shots_(shots),
      until_ns_(until_ms * pc::kMillisecond_ns),
      write_shot_(std::move(write_shot)),
      keep_sound_(keep_sound),
      sound_(sound),
      next_sound_ns_(sound != nullptr ? pc::kSecond_ns : until_ns_) {}

std::int64_t HeadlessHost::next_due_ns() {
    std::int64_t due = std::min(until_ns_, next_sound_ns_);
    if (const ScriptEvent* e = events_.next()) due = std::min(due, e->t_ms * pc::kMillisecond_ns);
    if (next_shot_ < shots_.size())
        due = std::min(due, shots_[next_shot_].t_ms * pc::kMillisecond_ns);
    return due;
}

void HeadlessHost::post(pc::Machine& m, const ScriptEvent& e) {
    switch (e.kind) {
        case InputKind::press:
            m.key_press(e.bytes.bytes());
            break;
        case InputKind::release:
            m.key_release(e.bytes.bytes());
            break;
        case InputKind::bytes:
            m.key_bytes(e.bytes.bytes());
            break;
        case InputKind::replies:
            m.script_replies(e.reply, e.count);
            break;
    }
}

void HeadlessHost::on_deadline(pc::Machine& m) {
    const std::int64_t now_ns = m.now_ns();
    if (keep_sound_ || sound_ != nullptr) {
        auto changes = m.take_speaker_events();
        if (sound_ != nullptr) sound_->add(changes, now_ns);
        if (keep_sound_)
            speaker_events_.insert(speaker_events_.end(), changes.begin(), changes.end());
    }
    if (sound_ != nullptr && now_ns >= next_sound_ns_) {
        next_sound_ns_ = (now_ns / pc::kSecond_ns + 1) * pc::kSecond_ns;
    }
    // Everything due by now, in time order; events and shots at the same time: the events
    // first, so that a shot shows what they did only once the program has run.
    for (const ScriptEvent* e = events_.next();
         e != nullptr && e->t_ms * pc::kMillisecond_ns <= now_ns &&
         e->t_ms * pc::kMillisecond_ns <= until_ns_;
         e = events_.next()) {
        post(m, *e);
        events_.pop();
    }
    while (next_shot_ < shots_.size() && shots_[next_shot_].t_ms * pc::kMillisecond_ns <= now_ns &&
           shots_[next_shot_].t_ms * pc::kMillisecond_ns <= until_ns_) {
        const pc::Expected<void> written = write_shot_(m, shots_[next_shot_++].file);
        if (!written) faults_.push_back(written.error());
    }
    if (now_ns >= until_ns_) throw UntilReached{};
    m.set_host_deadline(next_due_ns());
}

void HeadlessHost::on_idle_wait(pc::Machine& m) {
    const std::int64_t due_ns = next_due_ns();
    if (due_ns <= m.now_ns()) {
        on_deadline(m);
        return;
    }
    m.advance_to(due_ns);
}

}  // namespace headless
