// Helpers for the program-control, display set-up and keyboard tests: a machine with the
// program's records back at their start values, and the trace read back as events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "gfx/gfx.h"
#include "input/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "support/test_machine.h"
#include "support/trace_reader.h"

namespace app_test {

// A fresh machine; the records of settings, delays, keys, clock and generator at their
// start values, and the graphics library reset. (The whole program's records are reset by
// reset_program_state, which the runs of the whole program call.)
struct ProgramMachine {
    explicit ProgramMachine(pc::MachineConfig config = {}, std::int64_t end_ms = 600'000)
        : tm(std::move(config), end_ms) {
        run_settings = RunSettings{};
        delay_table = DelayTable{};
        reset_keyboard_state();
        forget_clock();
        jox_srand(RAND_START_SEED);
        gfx_reset();
    }
    test::TestMachine tm;
};

// The trace read back as events.
using TraceEvent = trace_reader::Event;
using trace_reader::events;
using trace_reader::only;

// Row `row` (1-based) of the visual text page, every column.
inline std::string text_row(const pc::VideoAdapter& video, int row) {
    const auto cells = video.cells(video.visual_page());
    const int columns = video.mode().columns;
    std::string s;
    for (int c = 0; c < columns; ++c)
        s += static_cast<char>(cells[static_cast<std::size_t>((row - 1) * columns + c)].ch);
    return s;
}

}  // namespace app_test
