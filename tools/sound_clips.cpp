// sound_clips: the speaker's effects as WAV files, played on the virtual PC at the speed
// the sounds were tuned for (a calibration base of 2300, sweep_scale 1.0).
//
//   sound_clips TONE.wav SWEEP.wav WARBLE.wav CLICK.wav
//
// TONE is tone(440) for one second, SWEEP one matched letter's sweep(200, 3, 1), WARBLE
// the pair sweep(25, 100, 5) + sweep(100, 25, 5), CLICK a grey key's click after a note.
// For each clip it prints the length and the pitch at its start and end.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/delay.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/seam.h"
#include "pc/speaker_synth.h"
#include "pc/wav.h"
#include "sound/speaker.h"

namespace {

constexpr std::uint16_t kTunedBase = 2300;
constexpr std::int64_t kLeadIn_ns = 20 * pc::kMillisecond_ns;
constexpr std::int64_t kTail_ns = 150 * pc::kMillisecond_ns;

// A host with nothing to offer: no input, no deadlines.
class QuietHost : public pc::Host {
  public:
    void on_deadline(pc::Machine& m) override { m.set_host_deadline(pc::kNever_ns); }
    void on_idle_wait(pc::Machine&) override { throw pc::ProgramExit{1}; }
};

struct Clip {
    const char* name;
    std::function<void()> setup;  // unrecorded: the state the effect starts from
    std::function<void()> play;
};

// The pitch at the start and the end of a clip: from the counter's reload where the
// counter drives the speaker, else from the time between the first two and the last two
// toggles of the data bit (half a period each).
struct Pitches {
    double first_hz = 0;
    double last_hz = 0;
};

Pitches pitches(const std::vector<pc::SpeakerEvent>& events) {
    Pitches p;
    std::vector<const pc::SpeakerEvent*> gated, toggles;
    bool data = false;
    for (const pc::SpeakerEvent& e : events) {
        if (e.gate && e.data) gated.push_back(&e);
        if (!e.gate && e.data != data) toggles.push_back(&e);
        data = e.data;
    }
    auto counter_hz = [](const pc::SpeakerEvent* e) {
        return static_cast<double>(pc::kTimerInput_hz) / e->reload;
    };
    auto half_period_hz = [](const pc::SpeakerEvent* a, const pc::SpeakerEvent* b) {
        return 1e9 / (2.0 * static_cast<double>(b->t_ns - a->t_ns));
    };
    if (!gated.empty()) {
        p.first_hz = counter_hz(gated.front());
        p.last_hz = counter_hz(gated.back());
    } else if (toggles.size() >= 4) {
        // The last toggle is the switch-off after the tail wait: leave it out.
        std::size_t n = toggles.size() - 1;
        p.first_hz = half_period_hz(toggles[0], toggles[1]);
        p.last_hz = half_period_hz(toggles[n - 2], toggles[n - 1]);
    }
    return p;
}

int render(const Clip& clip, const std::string& path) {
    QuietHost host;
    pc::Machine machine(pc::MachineConfig{}, host);
    machine.set_host_deadline(pc::kNever_ns);
    fill_delay_table(kTunedBase);
    clip.setup();
    (void)machine.take_speaker_events();
    const std::int64_t start = machine.now_ns();
    clip.play();
    const std::int64_t end = machine.now_ns();
    const std::vector<pc::SpeakerEvent> events = machine.take_speaker_events();

    const std::vector<std::int16_t> samples =
        pc::synthesize(events, start - kLeadIn_ns, end + kTail_ns);
    if (const pc::Expected<void> written = pc::write_wav(path, samples); !written) {
        std::fprintf(stderr, "sound_clips: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("%-7s %7.1f ms", clip.name, static_cast<double>(end - start) / 1e6);
    const Pitches p = pitches(events);
    std::printf("   from %7.0f Hz to %7.0f Hz", p.first_hz, p.last_hz);
    std::printf("   -> %s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sound_clips TONE.wav SWEEP.wav WARBLE.wav CLICK.wav\n");
        return 2;
    }
    const Clip clips[] = {
        {"tone", [] {},
         [] {
             tone(440);
             pc::count_passes(250'000);  // one second
             tone(0);
         }},
        {"sweep", [] {}, [] { sweep(200, 3, 1); }},
        {"warble", [] {},
         [] {
             sweep(25, 100, 5);
             sweep(100, 25, 5);
         }},
        // As on the typing screen after the title's tune: a note was started last.
        {"click",
         [] {
             tone(440);
             tone(0);
         },
         [] { click(); }},
    };
    int status = 0;
    for (int i = 0; i < 4; ++i) {
        try {
            status |= render(clips[i], argv[i + 1]);
        } catch (const pc::ProgramExit&) {
            std::fprintf(stderr, "sound_clips: %s stopped early\n", clips[i].name);
            status = 1;
        }
    }
    return status;
}
