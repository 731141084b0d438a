// Speaker synthesis speed: one minute of the background tune, and the finale's warble
// (the pair of sweeps twelve times, as at a calibration base of 2300). The counter
// "x_realtime" is how many seconds of sound are made per second of work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/seam.h"
#include "pc/speaker_synth.h"
#include "sound/speaker.h"
#include "sound/tune.h"

namespace {

class QuietHost : public pc::Host {
  public:
    // With no host input to deliver, the deadline is pushed out to never.
    void on_deadline(pc::Machine& m) override { m.set_host_deadline(pc::kNever_ns); }
    // Waiting idle would never end here, since no key will come, so the exception ends the run
    // instead.
    void on_idle_wait(pc::Machine&) override { throw pc::ProgramExit{1}; }
};

struct Recording {
    std::vector<pc::SpeakerEvent> events;
    std::int64_t end_ns = 0;
};

// Plays `play` on a fresh machine and keeps its speaker events and end time. The settings, delay
// table, tune state and clock are globals that outlive a machine, so they are set anew first;
// otherwise the second recording would depend on the first.
template <typename F>
Recording record(F play) {
    QuietHost host;
    pc::Machine machine(pc::MachineConfig{}, host);
    machine.set_host_deadline(pc::kNever_ns);
    run_settings = RunSettings{};
    fill_delay_table(2300);
    tune_state = TuneState{};
    // The next clock reading then starts from 0 on this machine's time, not from a start time
    // taken on an earlier one.
    forget_clock();
    play(machine);
    return {machine.take_speaker_events(), machine.now_ns()};
}

// Recorded on the first call and kept. Callers fetch it before their timed loop, so the recording
// is not measured.
const Recording& tune_minute() {
    static const Recording r = record([](pc::Machine& m) {
        // The check comes before each step, so the end may lie slightly past 60 s.
        while (m.now_ns() < 60 * pc::kSecond_ns) {
            tune_tick();
            pc::count_passes(250);
        }
    });
    return r;
}

const Recording& warble() {
    static const Recording r = record([](pc::Machine&) {
        for (int i = 0; i < delay_table.short_delay; ++i) {
            sweep(25, 100, 5);
            sweep(100, 25, 5);
        }
    });
    return r;
}

void synthesise(benchmark::State& state, const Recording& r) {
    const double seconds = static_cast<double>(r.end_ns) / 1e9;
    for (auto _ : state) {
        std::vector<std::int16_t> samples = pc::synthesize(r.events, 0, r.end_ns);
        benchmark::DoNotOptimize(samples.data());
    }
    // The library multiplies by the iterations and divides by the elapsed time: 60 s of sound made
    // 10 times in 0.5 s gives 1200.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sound_s"] = seconds;
    state.counters["changes"] = static_cast<double>(r.events.size());
}

void BM_TuneMinute(benchmark::State& state) {
    synthesise(state, tune_minute());
}
void BM_FinaleWarble(benchmark::State& state) {
    synthesise(state, warble());
}

// The same minute handed over in the desktop host's small pieces (512 samples).
void BM_TuneMinuteInPieces(benchmark::State& state) {
    const Recording& r = tune_minute();
    const std::int64_t piece_ns = 512 * pc::kSecond_ns / pc::kSynthRate_hz;
    for (auto _ : state) {
        pc::SpeakerSynth synth(0);
        std::vector<std::int16_t> out;
        out.reserve(1024);
        std::size_t next = 0;
        // The bound runs one piece past the end so that a partial last piece is rendered too: with
        // an end of 25 and pieces of 10, t takes 10, 20 and 30. Events before t must be added
        // before rendering up to t.
        for (std::int64_t t = piece_ns; t < r.end_ns + piece_ns; t += piece_ns) {
            while (next < r.events.size() && r.events[next].t_ns < t) synth.add(r.events[next++]);
            // Clearing keeps the capacity, so the buffer is reused from piece to piece.
            out.clear();
            synth.render_to(t, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(r.end_ns) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TuneMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TuneMinuteInPieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinaleWarble)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
