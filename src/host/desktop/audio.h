// Sound: the speaker's changes rendered by the shared synthesis at 48 kHz mono and queued
// to SDL's audio device from the program's thread at each sync point.
//
// The queue is kept short (latency well under 40 ms): sound is queued up to the virtual
// time reached, and while sound plays the host paces virtual time by the queue (the sound
// card's clock), keeping about pc::kSoundKept_ns queued and never much more than
// pc::kSoundMost_ns and a step (pc/pacer.h), however fast keys come. A sound that starts
// from quiet is preceded by a small cushion of silence. While the speaker is quiet nothing
// is queued and the device's thread sleeps. No audio device: no Audio, silence, no error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/clock.h"
#include "pc/system_port.h"

namespace desktop {

inline constexpr int kSampleRateHz = 48'000;
// Silence laid down ahead of a sound that starts from quiet: what the queue may drain
// while the host waits for real time to catch up.
inline constexpr std::int64_t kCushion_ns = 12 * pc::kMillisecond_ns;

class Audio {
  public:
    // The default device, or nullptr when there is none.
    static std::unique_ptr<Audio> open(int volume_percent, std::int64_t t0_ns);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Take the speaker's changes up to virtual time v_ns, render and queue them. True when
    // a sound started from quiet.
    bool feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns);
    // The speaker sounds.
    bool busy() const;

    // Sound queued and not yet taken by the device.
    std::int64_t queued_ns() const;
    // What the queue did: the most it held when new sound was added (the delay before that
    // sound plays, without the device's own buffer), and how often it ran dry while a
    // sound played.
    std::int64_t most_queued_ns() const;
    // The most the queue held, new sound added.
    std::int64_t most_held_ns() const;
    int underruns() const;

  private:
    struct Impl;
    explicit Audio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
