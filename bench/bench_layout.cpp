// Building the keyboard layout's tables from the system's keyboard data, as both hosts do
// once at start: the keymap compiled (the layout and the US one beside it) and every
// character key asked at every level.
//
//   BM_BuildLayout/de, /fr, /de:nodeadkeys   the whole build, one layout
//   BM_BuildUs                               us, which reads no keyboard data
//
// The figure to watch is the time per build: the start-up cost, wanted under 20 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "host/layout/layout.h"
#include "input/scan_table.h"

namespace {

std::span<const char, layout::kTableSize> us_table() {
    return std::span<const char, layout::kTableSize>(US_SCAN_CHAR_TABLE, layout::kTableSize);
}

void build(benchmark::State& state, const char* text) {
    const layout::LayoutName name = *layout::parse_layout_name(text);
    for (auto _ : state) {
        layout::Built built = layout::build_tables(name, us_table());
        if (!built.tables) {
            state.SkipWithError(built.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(built);
    }
}

void BM_BuildLayout_de(benchmark::State& state) {
    build(state, "de");
}
void BM_BuildLayout_fr(benchmark::State& state) {
    build(state, "fr");
}
void BM_BuildLayout_de_nodeadkeys(benchmark::State& state) {
    build(state, "de:nodeadkeys");
}
void BM_BuildUs(benchmark::State& state) {
    build(state, "us");
}

BENCHMARK(BM_BuildLayout_de)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLayout_fr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLayout_de_nodeadkeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildUs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
