// Sound: the speaker's changes, rendered by the live hosts' sound feed (host/live/
// sound_feed.h) at 48 kHz mono, queued to SDL's audio device from the program's thread at
// each sync point.
//
// The queue is kept short (latency well under 40 ms): sound is queued up to the virtual
// time reached, and while sound plays the host paces virtual time by the queue (the sound
// card's clock), keeping about live::kSoundKept_ns queued and never much more than
// live::kSoundMost_ns and a step (host/live/pacer.h), however fast keys come. While the
// speaker is quiet nothing is queued and the device's thread sleeps. No audio device: no
// Audio, silence, no error.
#pragma once

#include <cstdint>
#include <memory>

#include "host/live/sound_feed.h"

namespace desktop {

class Audio {
  public:
    // The default device, or nullptr when there is none.
    static std::unique_ptr<Audio> open(int volume_percent, std::int64_t t0_ns);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // What the program's sound goes through to the device.
    live::SoundFeed& sound() { return feed_; }
    const live::SoundFeed& sound() const { return feed_; }

  private:
    struct Device;
    Audio(std::unique_ptr<Device> device, std::int64_t t0_ns, int volume_percent);
    std::unique_ptr<Device> device_;
    live::SoundFeed feed_;
};

}  // namespace desktop
