// Helpers for the sound and light tests: a machine with the program's records at their
// start values and the delay table of a machine calibrated at 2300, and the trace read
// back as short strings ("out 43 B6", "in 61 00", "wait 3450", "cli", "bda write 17 40").
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common.h"
#include "app/delay.h"
#include "app/run_settings.h"
#include "input/lights.h"
#include "pc/machine.h"
#include "sound/tune.h"
#include "support/test_machine.h"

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

// The number after "name": in a trace line.
inline std::optional<std::int64_t> field(std::string_view line, std::string_view name) {
    std::string key = "\"" + std::string(name) + "\":";
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    return std::stoll(std::string(line.substr(at + key.size())));
}

inline std::string text_field(std::string_view line, std::string_view name) {
    std::string key = "\"" + std::string(name) + "\":\"";
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return {};
    std::size_t from = at + key.size();
    return std::string(line.substr(from, line.find('"', from) - from));
}

inline std::string hex2(std::int64_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v & 0xFF));
    return buf;
}

// The port, interrupt, wait and BIOS data area records of a trace, in order.
inline std::vector<std::string> ops(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string ev = text_field(line, "ev");
        if (ev == "out" || ev == "in") {
            out.push_back(ev + " " + hex2(*field(line, "port")) + " " +
                          hex2(*field(line, "value")));
        } else if (ev == "wait") {
            out.push_back("wait " + std::to_string(*field(line, "passes")));
        } else if (ev == "cli" || ev == "sti") {
            out.push_back(ev);
        } else if (ev == "bda") {
            out.push_back("bda " + text_field(line, "op") + " " + hex2(*field(line, "offset")) +
                          " " + hex2(*field(line, "value")));
        }
    }
    return out;
}

}  // namespace sound_test
