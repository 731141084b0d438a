#include "host/desktop/audio.h"

#include <SDL.h>

#include <chrono>

#include "pc/clock.h"
#include "pc/speaker_synth.h"

namespace desktop {

namespace {

constexpr int kDeviceFrames = 512;
// Quiet for this long, the device's thread is held (the sound's tail has played by then).
constexpr std::int64_t kHoldAfter_ns = 200 * pc::kMillisecond_ns;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The device as the sound feed's queue.
struct Audio::Device final : live::SoundSink {
    SDL_AudioDeviceID id = 0;
    std::int64_t quiet_since_ns = 0;  // real time
    // While quiet the device's thread is held on the device lock: a paused device still
    // wakes for every buffer, a held one sleeps, so quiet costs nothing.
    bool held = false;

    explicit Device(SDL_AudioDeviceID device) : id(device) {}

    std::int64_t queued_ns() const override {
        return static_cast<std::int64_t>(SDL_GetQueuedAudioSize(id)) /
               static_cast<std::int64_t>(sizeof(std::int16_t)) * pc::kSecond_ns / pc::kSynthRate_hz;
    }
    void push(std::span<const std::int16_t> samples) override {
        if (samples.empty()) return;
        SDL_QueueAudio(id, samples.data(), static_cast<Uint32>(samples.size_bytes()));
    }
    void sound_starts() override { let_go(); }
    void sound_ends() override { quiet_since_ns = steady_ns(); }
    void still_quiet() override {
        if (!held && steady_ns() - quiet_since_ns > kHoldAfter_ns) {
            // What SDL still keeps (a converter's last partial block) is silence.
            SDL_ClearQueuedAudio(id);
            hold();
        }
    }

    void hold() {
        if (held) return;
        SDL_LockAudioDevice(id);
        held = true;
    }
    void let_go() {
        if (!held) return;
        SDL_UnlockAudioDevice(id);
        held = false;
    }
};

std::unique_ptr<Audio> Audio::open(int volume_percent, std::int64_t t0_ns) {
    SDL_AudioSpec want{};
    want.freq = pc::kSynthRate_hz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceFrames;
    SDL_AudioSpec have{};
    // SDL converts if the device wants another format or rate.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return nullptr;
    auto device = std::make_unique<Device>(id);
    device->hold();
    SDL_PauseAudioDevice(id, 0);
    return std::unique_ptr<Audio>(new Audio(std::move(device), t0_ns, volume_percent));
}

Audio::Audio(std::unique_ptr<Device> device, std::int64_t t0_ns, int volume_percent)
    : device_(std::move(device)), feed_(*device_, t0_ns, volume_percent) {}

Audio::~Audio() {
    device_->let_go();
    SDL_CloseAudioDevice(device_->id);
}

}  // namespace desktop
