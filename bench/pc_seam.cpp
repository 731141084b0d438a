// The virtual PC's seam on the fast path: ten virtual minutes of a polling loop (DOS time
// reads and counted waits) with a key typed every second through a keyboard handler.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "pc/machine.h"
#include "pc/seam.h"

namespace {

constexpr std::int64_t kMinute_ns = 60'000'000'000;
constexpr std::int64_t kSecond_ns = 1'000'000'000;

// Presses and releases a key every second; ends the run at `end_ns`.
class KeyEverySecond : public pc::Host {
  public:
    explicit KeyEverySecond(std::int64_t end_ns) : end_ns_(end_ns) {}
    void on_deadline(pc::Machine& m) override {
        if (m.now_ns() >= end_ns_) throw pc::ProgramExit{124};
        static constexpr std::array<std::uint8_t, 1> kMake = {0x1E};
        static constexpr std::array<std::uint8_t, 1> kBreak = {0x9E};
        if (next_is_press_) {
            m.key_press(kMake);
        } else {
            m.key_release(kBreak);
        }
        next_is_press_ = !next_is_press_;
        next_ns_ += next_is_press_ ? kSecond_ns - 60'000'000 : 60'000'000;
        m.set_host_deadline(std::min(next_ns_, end_ns_));
    }
    void on_idle_wait(pc::Machine& m) override { m.advance_to(std::min(next_ns_, end_ns_)); }

  private:
    std::int64_t end_ns_;
    std::int64_t next_ns_ = kSecond_ns;
    bool next_is_press_ = true;
};

volatile std::uint16_t g_key_down = 0;

void hook() {
    pc::enable_interrupts();
    std::uint8_t b = pc::inp(0x60);
    std::uint8_t v = pc::inp(0x61);
    pc::outp(0x61, v | 0x82);
    pc::outp(0x61, v & 0x7F);
    g_key_down = b < 0x80 ? 1 : 0;
    pc::outp(0x20, 0x20);
}

void BM_TenMinutesOfPolling(benchmark::State& state) {
    for (auto _ : state) {
        KeyEverySecond host(10 * kMinute_ns);
        pc::Machine machine({}, host);
        machine.set_host_deadline(kSecond_ns);
        try {
            pc::set_vector(9, &hook);
            for (;;) {
                pc::dos::get_time();
                if (g_key_down) {
                    g_key_down = 0;
                    pc::count_passes(2300);
                }
            }
        } catch (const pc::ProgramExit&) {
        }
        benchmark::DoNotOptimize(machine.now_ns());
    }
}
BENCHMARK(BM_TenMinutesOfPolling)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
