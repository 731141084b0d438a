// Drawing text in the built fonts, as the title and the typing screen do.
//
//   BM_TitleName:   the extruded name: 22 copies of a five-letter name in the 300-pixel
//                   roman face, each one pixel down and right of the last
//   BM_TypedChars:  1000 typed characters in the 150-pixel roman face, each drawn twice
//                   one pixel apart, wrapping as the typing screen does
//
// Counters: host time per copy or per character, and the virtual time the machine charged.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gfx/gfx.h"
#include "pc/machine.h"

namespace {

class QuietHost : public pc::Host {
  public:
    void on_deadline(pc::Machine&) override {}
    void on_idle_wait(pc::Machine&) override { throw pc::ProgramExit{124}; }
};

// A VGA machine in mode 18 with the built fonts registered.
struct Bench {
    QuietHost host;
    std::unique_ptr<pc::Machine> machine;
    bool ready = false;

    explicit Bench(benchmark::State& state) {
        pc::MachineConfig config;
        machine = std::make_unique<pc::Machine>(config, host);
        gfx_reset();
        if (gfx_set_video_mode(18) == 0) {
            state.SkipWithError("mode 18 could not be set");
            return;
        }
        const std::string pattern = std::string(JOX_BUILD_DIR) + "/*.FON";
        if (gfx_register_fonts(pattern) <= 0) {
            state.SkipWithError("no fonts in the build directory: build the fonts target");
            return;
        }
        ready = true;
    }
    ~Bench() { gfx_reset(); }
};

void per_item(benchmark::State& state, std::int64_t items, std::int64_t virtual_ns) {
    state.SetItemsProcessed(items);
    state.counters["host_s_per_item"] = benchmark::Counter(
        static_cast<double>(items), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["virtual_ms_per_item"] =
        items == 0 ? 0.0 : static_cast<double>(virtual_ns) / 1e6 / static_cast<double>(items);
}

void BM_TitleName(benchmark::State& state) {
    Bench b(state);
    if (!b.ready) return;
    if (gfx_set_font("t'roman'h300w150b") != 0) {
        state.SkipWithError("the roman face could not be selected");
        return;
    }
    const std::string name = "VENRA";
    const int depth = 11;
    const int x = 320 - gfx_font_text_width(name) / 2;
    const int y = 480 - 300 - 40;
    std::int64_t copies = 0;
    const std::int64_t start_ns = b.machine->now_ns();
    for (auto _ : state) {
        gfx_set_colour(static_cast<std::int16_t>(1 + copies % 15));
        for (int d = -depth; d < depth; ++d) {
            gfx_move_to(static_cast<std::int16_t>(x + d), static_cast<std::int16_t>(y + d));
            gfx_out_font_text(name);
            ++copies;
        }
    }
    per_item(state, copies, b.machine->now_ns() - start_ns);
}
BENCHMARK(BM_TitleName)->Unit(benchmark::kMillisecond);

void BM_TypedChars(benchmark::State& state) {
    Bench b(state);
    if (!b.ready) return;
    if (gfx_set_font("t'roman'h150w96b") != 0) {
        state.SkipWithError("the roman face could not be selected");
        return;
    }
    static constexpr char kKeys[] = "QWERTYUIOPASDFGHJKL;'ZXCVBNM<>?1234567890-=@";
    std::int64_t typed = 0;
    const std::int64_t start_ns = b.machine->now_ns();
    for (auto _ : state) {
        int next_x = 0;
        int next_y = 0;
        gfx_clear_screen(0);
        for (int i = 0; i < 1000; ++i) {
            const char c[2] = {kKeys[i % (sizeof kKeys - 1)], '\0'};
            gfx_set_colour(static_cast<std::int16_t>(1 + i % 15));
            gfx_move_to(static_cast<std::int16_t>(next_x), static_cast<std::int16_t>(next_y));
            gfx_out_font_text(c);
            gfx_move_to(static_cast<std::int16_t>(next_x + 1),
                        static_cast<std::int16_t>(next_y + 1));
            gfx_out_font_text(c);
            next_x += gfx_font_text_width(c);
            if (next_x >= 640 - 1.2 * 96) {
                next_x = 0;
                next_y += 150;
            }
            if (next_y >= 480 - 150) {
                next_y = 0;
                gfx_clear_screen(0);
            }
            ++typed;
        }
    }
    per_item(state, typed, b.machine->now_ns() - start_ns);
}
BENCHMARK(BM_TypedChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
