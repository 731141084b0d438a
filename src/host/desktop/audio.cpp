#include "host/desktop/audio.h"

#include <SDL.h>

#include "pc/speaker_synth.h"

namespace desktop {

namespace {

constexpr int kDeviceFrames = 512;
// Sound queued beyond this is late already: the part before is skipped.
constexpr std::int64_t kMostQueuedNs = 60'000'000;

}  // namespace

struct Audio::Impl {
    SDL_AudioDeviceID device = 0;
    pc::SpeakerSynth synth;
    bool quiet = true;
    // While quiet the device's thread is held on the device lock: a paused device still
    // wakes for every buffer, a held one sleeps, so quiet costs nothing.
    bool held = false;
    std::vector<std::int16_t> out;

    void hold() {
        if (held) return;
        SDL_LockAudioDevice(device);
        held = true;
    }
    void let_go() {
        if (!held) return;
        SDL_UnlockAudioDevice(device);
        held = false;
    }

    Impl(SDL_AudioDeviceID dev, std::int64_t t0_ns, int volume_percent)
        : device(dev), synth(t0_ns, volume_percent) {}

    void queue(const std::vector<std::int16_t>& samples) {
        if (samples.empty()) return;
        SDL_QueueAudio(device, samples.data(),
                       static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    }
};

std::unique_ptr<Audio> Audio::open(int volume_percent, std::int64_t t0_ns) {
    SDL_AudioSpec want{};
    want.freq = kSampleRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceFrames;
    SDL_AudioSpec have{};
    // SDL converts if the device wants another format or rate.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) return nullptr;
    auto impl = std::make_unique<Impl>(dev, t0_ns, volume_percent);
    impl->hold();
    SDL_PauseAudioDevice(dev, 0);
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
}

Audio::Audio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Audio::~Audio() {
    impl_->let_go();
    SDL_CloseAudioDevice(impl_->device);
}

bool Audio::feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns) {
    Impl& a = *impl_;
    a.synth.add(events);
    if (v_ns <= a.synth.rendered_ns()) return false;
    bool started = false;
    if (a.quiet) {
        if (a.synth.quiet()) {
            a.synth.skip_to(v_ns);  // still quiet: nothing to play
            if (SDL_GetQueuedAudioSize(a.device) == 0) a.hold();
            return false;
        }
        // A sound starts from quiet: a cushion of silence first, so that the queue
        // outlasts the host's waits.
        a.quiet = false;
        started = true;
        if (SDL_GetQueuedAudioSize(a.device) == 0) {
            a.out.assign(static_cast<std::size_t>(kCushionNs * kSampleRateHz / 1'000'000'000), 0);
            a.queue(a.out);
        }
        a.let_go();
    }
    if (v_ns - a.synth.rendered_ns() > kMostQueuedNs) {
        // Virtual time jumped (the machine fell behind): what lies before is too late.
        a.synth.skip_to(v_ns - kCushionNs);
    }
    a.out.clear();
    a.synth.render_to(v_ns, a.out);
    a.queue(a.out);
    if (a.synth.quiet()) a.quiet = true;
    return started;
}

bool Audio::busy() const { return !impl_->quiet || SDL_GetQueuedAudioSize(impl_->device) > 0; }

}  // namespace desktop
