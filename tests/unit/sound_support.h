// Helpers for the sound and light tests: a machine with the program's records at their
// start values and the delay table of a machine calibrated at 2300, and the trace read
// back as short strings ("out 43 B6", "in 61 00", "wait 3450", "cli", "bda write 17 40").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "input/lights.h"
#include "pc/machine.h"
#include "sound/tune.h"
#include "support/test_machine.h"
#include "support/trace_reader.h"

namespace sound_test {

inline constexpr std::uint16_t kBase = 2300;

struct SoundMachine {
    explicit SoundMachine(pc::MachineConfig config = {}, std::int64_t end_ms = 600'000)
        : tm(std::move(config), end_ms) {
        run_settings = RunSettings{};
        fill_delay_table(kBase);
        tune_state = TuneState{};
        chaser = 1;
        forget_clock();
    }
    pc::Machine& machine() { return tm.machine(); }
    test::TestMachine tm;
};

inline std::string hex2(std::int64_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v & 0xFF));
    return buf;
}

// The port, interrupt, wait and BIOS data area records of a trace, in order.
inline std::vector<std::string> ops(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const trace_reader::Event& e : trace_reader::events(lines)) {
        if (e.ev == "out" || e.ev == "in") {
            out.push_back(e.ev + " " + hex2(e.num("port")) + " " + hex2(e.num("value")));
        } else if (e.ev == "wait") {
            out.push_back("wait " + std::to_string(e.num("passes")));
        } else if (e.ev == "cli" || e.ev == "sti") {
            out.push_back(e.ev);
        } else if (e.ev == "bda") {
            out.push_back("bda " + e.str("op") + " " + hex2(e.num("offset")) + " " +
                          hex2(e.num("value")));
        }
    }
    return out;
}

}  // namespace sound_test
