#include "host/live/sound_feed.h"

#include <algorithm>

namespace live {

bool SoundFeed::feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns) {
    synth_.add(events);
    if (v_ns <= synth_.rendered_ns()) return false;
    if (!sink_.running()) {
        synth_.skip_to(v_ns);
        quiet_ = true;
        return false;
    }
    bool started = false;
    if (quiet_) {
        if (synth_.quiet()) {
            synth_.skip_to(v_ns);  // still quiet: nothing to play
            sink_.still_quiet();
            return false;
        }
        // A sound starts from quiet: a cushion of silence first, so that the queue outlasts
        // the host's waits.
        quiet_ = false;
        started = true;
        const std::int64_t pad_ns = kCushion_ns - sink_.queued_ns();
        if (pad_ns > 0) {
            out_.assign(static_cast<std::size_t>(pad_ns * pc::kSynthRate_hz / pc::kSecond_ns), 0);
            sink_.push(out_);
        }
        sink_.sound_starts();
    }
    if (v_ns - synth_.rendered_ns() > kMostQueued_ns) {
        // Virtual time jumped (the machine fell behind): what lies before is too late.
        synth_.skip_to(v_ns - kCushion_ns);
    }
    // Newly rendered sound starts playing once what is queued has played: its latency.
    const std::int64_t before_ns = sink_.queued_ns();
    if (!started && before_ns == 0) ++underruns_;
    most_queued_ns_ = std::max(most_queued_ns_, before_ns);
    out_.clear();
    synth_.render_to(v_ns, out_);
    if (!out_.empty()) sink_.push(out_);
    most_held_ns_ = std::max(most_held_ns_, sink_.queued_ns());
    if (synth_.quiet()) {
        quiet_ = true;
        sink_.sound_ends();
    }
    return started;
}

}  // namespace live
