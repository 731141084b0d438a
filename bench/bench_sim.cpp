// How much faster than real time a headless run simulates: the help pages ("?" with two
// keys) and a keyboard storm (thousands of random bytes on the typing screen).
// The counter sim_per_real is simulated time over real time; it should stay far above 1000.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/run.h"
#include "host/headless/script.h"

namespace {

// A fixed-seed generator, so that every run of the benchmark sees the same storm.
class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

  private:
    std::uint32_t state_;
};

headless::RunSetup setup_with(std::vector<headless::ScriptEvent> events) {
    headless::RunSetup setup;
    setup.events = std::move(events);
    // The fonts are built next to the executables at the top of the build tree.
    setup.environment = std::vector<std::string>{std::string("JOX=") + JOX_BUILD_DIR};
    setup.cwd = JOX_BUILD_DIR;
    return setup;
}

void report(benchmark::State& state, std::int64_t simulated_ns, double real_s) {
    state.counters["sim_per_real"] =
        benchmark::Counter(static_cast<double>(simulated_ns) * 1e-9 / real_s);
}

void BM_HelpPages(benchmark::State& state) {
    const auto parsed = headless::parse_script("4000 key Space\n8000 key Space\n");
    headless::Options options;
    options.words = {"?"};
    options.until_ms = 60'000;
    std::int64_t simulated_ns = 0;
    double real_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const headless::Result result = headless::run(options, setup_with(parsed.events));
        real_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated_ns += result.end_ns;
        if (result.exit_code != 0) {
            state.SkipWithError("the help pages did not end with exit code 0");
            return;
        }
    }
    report(state, simulated_ns, real_s);
}
BENCHMARK(BM_HelpPages)->Unit(benchmark::kMillisecond);

void BM_KeyboardStorm(benchmark::State& state) {
    constexpr std::int64_t kStormMs = 120'000;
    const auto bytes = static_cast<int>(state.range(0));
    Lcg random(12345);
    std::vector<headless::ScriptEvent> events;
    events.reserve(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) {
        headless::ScriptEvent e;
        e.t_ms = 10'000 + static_cast<std::int64_t>(i) * (kStormMs - 10'000) / bytes;
        e.kind = headless::InputKind::bytes;
        e.bytes.data[0] = static_cast<std::uint8_t>(random.next());
        e.bytes.size = 1;
        events.push_back(e);
    }
    headless::Options options;
    options.until_ms = kStormMs;
    std::int64_t simulated_ns = 0;
    double real_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const headless::Result result = headless::run(options, setup_with(events));
        real_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated_ns += result.end_ns;
        // The storm may happen to end the program with Ctrl+Scroll Lock; anything else means
        // the program never reached the typing screen.
        if (result.exit_code != 124 && result.exit_code != 0) {
            state.SkipWithError("the storm run ended with an unexpected exit code");
            return;
        }
    }
    report(state, simulated_ns, real_s);
}
BENCHMARK(BM_KeyboardStorm)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
