// One simulated hour of play: a key every 200 ms (letters, digits, Space, Enter, function
// keys), the magic name every three minutes with its sparks and saver, all in virtual time.
// Reports how much faster than real time the hour runs and the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/options.h"
#include "host/headless/run.h"
#include "host/headless/script.h"

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kKeyGapMs = 200;           // 5 keys a second
constexpr std::int64_t kFinaleEveryMs = 180'000;  // the magic name every three minutes
constexpr std::int64_t kSparksMs = 10'000;        // no key while the sparks fly

// The hour's script: random keys without J (so the name completes only where it is meant
// to), and J, O, X every three minutes, then ten seconds of sparks before the keys go on
// (the first ends the sparks, the next the saver).
std::string hour_script() {
    const std::vector<std::string> keys = {
        "A", "B", "C", "D", "E", "F", "G",     "H",     "I",  "K",  "L",   "M",
        "N", "O", "P", "Q", "R", "S", "T",     "U",     "V",  "W",  "X",   "Y",
        "Z", "1", "2", "3", "4", "5", "Space", "Enter", "F1", "F5", "Esc", "KP7"};
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
    std::ostringstream script;
    script << "6000 key Space\n";
    std::int64_t next_finale = kFinaleEveryMs;
    for (std::int64_t t = 8000; t < kHourMs; t += kKeyGapMs) {
        if (t >= next_finale) {
            script << t << " key J\n"
                   << t + kKeyGapMs << " key O\n"
                   << t + 2 * kKeyGapMs << " key X\n";
            t += 2 * kKeyGapMs + kSparksMs;
            next_finale += kFinaleEveryMs;
            continue;
        }
        script << t << " key " << keys[pick(rng)] << "\n";
    }
    return script.str();
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB on Linux
}

void BM_SimulatedHourOfTyping(benchmark::State& state) {
    const auto parsed = headless::parse_script(hour_script());
    if (!parsed.ok()) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    headless::Options options;
    options.until_ms = kHourMs;
    headless::RunSetup setup;
    setup.environment = std::vector<std::string>{std::string("JOX=") + JOX_BUILD_DIR};

    double simulated_s = 0;
    double real_s = 0;
    for (auto _ : state) {
        setup.events = parsed.events;
        const auto started = std::chrono::steady_clock::now();
        const auto result = headless::run(options, setup);
        real_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        simulated_s += static_cast<double>(result.end_ns) / 1e9;
        if (result.ending != headless::Ending::until) {
            state.SkipWithError(("the hour ended early: " + result.message).c_str());
            return;
        }
    }
    state.counters["simulated_s"] = simulated_s / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = real_s > 0 ? simulated_s / real_s : 0;
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

BENCHMARK(BM_SimulatedHourOfTyping)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
