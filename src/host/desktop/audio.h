// Sound: the speaker's changes rendered by the shared synthesis at 48 kHz mono and queued
// to SDL's audio device from the program's thread at each sync point.
//
// The queue is kept short (latency well under 40 ms): sound is queued up to the virtual
// time reached, which the host keeps a few milliseconds ahead of real time while sound
// plays, behind a small cushion of silence laid down when a sound starts from quiet. While
// the speaker is quiet nothing is queued. No audio device: no Audio, silence, no error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/machine.h"

namespace desktop {

inline constexpr int kSampleRateHz = 48'000;
// Silence laid down ahead of a sound that starts from quiet: what the queue may drain
// while the host waits for real time to catch up.
inline constexpr std::int64_t kCushionNs = 16'000'000;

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
    // The speaker sounds or sound is still queued.
    bool busy() const;

private:
    struct Impl;
    explicit Audio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop
