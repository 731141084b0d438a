#include "host/desktop/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "pc/clock.h"
#include "pc/speaker_synth.h"

namespace desktop {

namespace {

constexpr int kDeviceFrames = 512;
// Sound queued beyond this is late already: the part before is skipped.
constexpr std::int64_t kMostQueued_ns = 60 * pc::kMillisecond_ns;
// Quiet for this long, the device's thread is held (the sound's tail has played by then).
constexpr std::int64_t kHoldAfter_ns = 200 * pc::kMillisecond_ns;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct Audio::Impl {
    SDL_AudioDeviceID device = 0;
    pc::SpeakerSynth synth;
    bool quiet = true;
    std::int64_t quiet_since_ns = 0;  // real time
    // While quiet the device's thread is held on the device lock: a paused device still
    // wakes for every buffer, a held one sleeps, so quiet costs nothing.
    bool held = false;
    std::vector<std::int16_t> out;
    std::int64_t most_queued_ns = 0;
    std::int64_t most_held_ns = 0;
    int underruns = 0;

    std::int64_t queued() const {
        return static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device)) /
               static_cast<std::int64_t>(sizeof(std::int16_t)) * pc::kSecond_ns / kSampleRateHz;
    }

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
            if (!a.held && steady_ns() - a.quiet_since_ns > kHoldAfter_ns) {
                // What SDL still keeps (a converter's last partial block) is silence.
                SDL_ClearQueuedAudio(a.device);
                a.hold();
            }
            return false;
        }
        // A sound starts from quiet: a cushion of silence first, so that the queue
        // outlasts the host's waits.
        a.quiet = false;
        started = true;
        const std::int64_t pad_ns = kCushion_ns - a.queued();
        if (pad_ns > 0) {
            a.out.assign(static_cast<std::size_t>(pad_ns * kSampleRateHz / pc::kSecond_ns), 0);
            a.queue(a.out);
        }
        a.let_go();
    }
    if (v_ns - a.synth.rendered_ns() > kMostQueued_ns) {
        // Virtual time jumped (the machine fell behind): what lies before is too late.
        a.synth.skip_to(v_ns - kCushion_ns);
    }
    // Newly rendered sound starts playing once what is queued has played: its latency.
    const std::int64_t before_ns = a.queued();
    if (!started && before_ns == 0) ++a.underruns;
    a.most_queued_ns = std::max(a.most_queued_ns, before_ns);
    a.out.clear();
    a.synth.render_to(v_ns, a.out);
    a.queue(a.out);
    a.most_held_ns = std::max(a.most_held_ns, a.queued());
    if (a.synth.quiet()) {
        a.quiet = true;
        a.quiet_since_ns = steady_ns();
    }
    return started;
}

std::int64_t Audio::queued_ns() const {
    return impl_->queued();
}

std::int64_t Audio::most_queued_ns() const {
    return impl_->most_queued_ns;
}

std::int64_t Audio::most_held_ns() const {
    return impl_->most_held_ns;
}

int Audio::underruns() const {
    return impl_->underruns;
}

bool Audio::busy() const {
    return !impl_->quiet;
}

}  // namespace desktop
