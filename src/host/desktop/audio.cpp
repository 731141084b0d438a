#include "host/desktop/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace desktop {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr double kTimerInputHz = 1'193'180.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kDeviceFrames = 512;
// Sound queued beyond this is late already: the part before is dropped.
constexpr std::int64_t kMostQueuedNs = 60'000'000;

}  // namespace

struct Audio::Impl {
    SDL_AudioDeviceID device = 0;
    double gain = 0.5;

    // The speaker's inputs and the square wave's phase origin.
    bool gate = false;
    bool data = false;
    std::uint32_t reload = 65536;
    std::int64_t origin_ns = 0;
    std::deque<pc::SpeakerEvent> pending;

    // Rendering: sample s of the current run covers [t(s), t(s + 1)).
    std::int64_t cursor_ns = 0;   // rendered up to here
    std::int64_t base_ns = 0;     // t(0)
    std::int64_t sample = 0;      // the sample being summed
    double sum = 0.0;             // level integrated over the sample so far, in ns
    bool quiet = true;

    // The speaker's band: a high-pass near 120 Hz and a low-pass near 4.5 kHz.
    double hp_a = 0.0;
    double lp_b = 0.0;
    double last_x = 0.0;
    double hp_y = 0.0;
    double lp_z = 0.0;
    std::vector<std::int16_t> out;

    std::int64_t t_of(std::int64_t s) const { return base_ns + s * kSecondNs / kSampleRateHz; }

    double period_ns() const { return static_cast<double>(reload) * 1e9 / kTimerInputHz; }

    bool square() const { return data && gate; }

    // The level integrated from the phase origin to t (in ns of "high").
    double integral(std::int64_t t_ns) const {
        if (!data) return 0.0;
        const double span = static_cast<double>(t_ns - origin_ns);
        if (!gate) return span;
        const double p = period_ns();
        const double k = std::floor(span / p);
        return k * p / 2 + std::min(span - k * p, p / 2);
    }

    void emit(double x) {
        hp_y = hp_a * (hp_y + x - last_x);
        last_x = x;
        lp_z += lp_b * (hp_y - lp_z);
        const double v = std::clamp(lp_z * gain * 2.0, -1.0, 1.0);
        out.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
    }

    // Render [cursor_ns, end_ns) with the inputs as they stand.
    void render_segment(std::int64_t end_ns) {
        while (cursor_ns < end_ns) {
            const std::int64_t sample_end = t_of(sample + 1);
            const std::int64_t to = std::min(end_ns, sample_end);
            sum += integral(to) - integral(cursor_ns);
            cursor_ns = to;
            if (to == sample_end) {
                emit(sum / static_cast<double>(sample_end - t_of(sample)));
                sum = 0.0;
                ++sample;
            }
        }
    }

    void apply(const pc::SpeakerEvent& e) {
        const bool restart = (e.gate && !gate) || e.reload != reload;
        gate = e.gate;
        data = e.data;
        reload = std::max<std::uint32_t>(e.reload, 1);
        if (restart) origin_ns = e.t_ns;
        if (!gate) origin_ns = e.t_ns;
    }

    void render_until(std::int64_t end_ns) {
        while (!pending.empty() && pending.front().t_ns <= end_ns) {
            const pc::SpeakerEvent e = pending.front();
            pending.pop_front();
            render_segment(std::max(e.t_ns, cursor_ns));
            apply(e);
        }
        render_segment(end_ns);
    }

    bool settled() const {
        return pending.empty() && !square() && std::abs(lp_z) < 1e-4 && std::abs(hp_y) < 1e-4;
    }

    void restart_at(std::int64_t t_ns) {
        cursor_ns = t_ns;
        base_ns = t_ns;
        sample = 0;
        sum = 0.0;
    }
};

std::unique_ptr<Audio> Audio::open(int volume_percent, std::int64_t t0_ns) {
    SDL_AudioSpec want{};
    want.freq = kSampleRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceFrames;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->device = dev;
    // Volume on a loudness-like curve: half way sounds about half as loud.
    const double v = std::clamp(volume_percent, 0, 100) / 100.0;
    impl->gain = v * v * 0.5;
    const double dt = 1.0 / kSampleRateHz;
    const double rc_hp = 1.0 / (2 * kPi * 120.0);
    const double rc_lp = 1.0 / (2 * kPi * 4500.0);
    impl->hp_a = rc_hp / (rc_hp + dt);
    impl->lp_b = dt / (rc_lp + dt);
    impl->restart_at(t0_ns);
    SDL_PauseAudioDevice(dev, 0);
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
}

Audio::Audio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Audio::~Audio() { SDL_CloseAudioDevice(impl_->device); }

bool Audio::feed(std::span<const pc::SpeakerEvent> events, std::int64_t v_ns) {
    Impl& a = *impl_;
    a.pending.insert(a.pending.end(), events.begin(), events.end());
    if (v_ns <= a.cursor_ns) return false;
    const Uint32 queued = SDL_GetQueuedAudioSize(a.device);
    bool started = false;
    if (a.quiet) {
        if (a.pending.empty() && !a.square()) {
            a.restart_at(v_ns);  // still quiet: nothing to play
            return false;
        }
        // A sound starts from quiet: a cushion of silence first, so that the queue
        // outlasts the host's waits.
        a.quiet = false;
        started = true;
        if (queued == 0) {
            const auto cushion = static_cast<std::size_t>(kCushionNs * kSampleRateHz / kSecondNs);
            a.out.assign(cushion, 0);
            SDL_QueueAudio(a.device, a.out.data(), static_cast<Uint32>(a.out.size() * 2));
        }
    }
    if (v_ns - a.cursor_ns > kMostQueuedNs) {
        // Time jumped (the machine fell behind): skip to shortly before now.
        std::int64_t skip_to = v_ns - kCushionNs;
        while (!a.pending.empty() && a.pending.front().t_ns <= skip_to) {
            a.apply(a.pending.front());
            a.pending.pop_front();
        }
        a.restart_at(skip_to);
    }
    a.out.clear();
    a.render_until(v_ns);
    if (!a.out.empty()) {
        SDL_QueueAudio(a.device, a.out.data(), static_cast<Uint32>(a.out.size() * sizeof(std::int16_t)));
    }
    if (a.settled()) {
        a.quiet = true;
        a.last_x = a.data ? 1.0 : 0.0;
        a.hp_y = a.lp_z = 0.0;
    }
    return started;
}

bool Audio::busy() const { return !impl_->quiet || SDL_GetQueuedAudioSize(impl_->device) > 0; }

}  // namespace desktop
