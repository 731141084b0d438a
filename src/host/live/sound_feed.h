// The speaker's sound for a live host's output: the shared synthesis at 48 kHz mono, handed
// to the host's sound queue (a SoundSink) up to the virtual time reached.
//
// While the speaker is quiet nothing is queued. A sound that starts from quiet is preceded by
// a small cushion of silence, what the queue may drain while the host waits for real time to
// catch up. Virtual time that jumps far ahead of what was rendered (the machine fell behind)
// skips what is too late to play. An output that cannot sound yet (the page before a gesture)
// takes nothing, and the host's clock paces virtual time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pc/clock.h"
#include "pc/speaker_synth.h"
#include "pc/system_port.h"

namespace live {

// Silence laid down ahead of a sound that starts from quiet.
inline constexpr std::int64_t kCushion_ns = 12 * pc::kMillisecond_ns;
// Sound queued beyond this is late already: the part before is skipped.
inline constexpr std::int64_t kMostQueued_ns = 60 * pc::kMillisecond_ns;

// A host's sound queue.
class SoundSink {
  public:
    virtual ~SoundSink() = default;
    // Sound queued and not yet played.
    virtual std::int64_t queued_ns() const = 0;
    // Queue samples at pc::kSynthRate_hz.
    virtual void push(std::span<const std::int16_t> samples) = 0;
    // Whether anything can be heard now (false: nothing is queued, the clock paces).
    virtual bool running() const { return true; }
    // A sound starts from quiet (its cushion queued).
    virtual void sound_starts() {}
    // The speaker fell quiet; and, later, is still quiet at a feed.
    virtual void sound_ends() {}
    virtual void still_quiet() {}
};

class SoundFeed {
  public:
    // Sample 0 falls at virtual time t0_ns.
    SoundFeed(SoundSink& sink, std::int64_t t0_ns, int volume_percent = pc::kDefaultVolume_percent)
        : sink_(sink), synth_(t0_ns, volume_percent) {}

    // Take the speaker's changes up to virtual time v_ns, render and queue them. True when
    // a sound started from quiet.
    bool feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns);
    // The speaker sounds.
    bool busy() const { return !quiet_; }
    std::int64_t queued_ns() const { return sink_.queued_ns(); }

    // What the queue did: the most it held before new sound was added (the delay before
    // that sound plays, without the output's own buffer), the most it held with it, and how
    // often it ran dry while a sound played.
    std::int64_t most_queued_ns() const { return most_queued_ns_; }
    std::int64_t most_held_ns() const { return most_held_ns_; }
    int underruns() const { return underruns_; }

  private:
    SoundSink& sink_;
    pc::SpeakerSynth synth_;
    bool quiet_ = true;
    std::vector<std::int16_t> out_;
    std::int64_t most_queued_ns_ = 0;
    std::int64_t most_held_ns_ = 0;
    int underruns_ = 0;
};

}  // namespace live
