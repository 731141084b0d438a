// Helpers for the program-control, display set-up and keyboard tests: a machine with the
// program's records back at their start values, and the trace read back as events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// One trace line: its kind and the raw text of its fields.
struct TraceEvent {
    std::string line;
    std::string ev;

    // The text after "name": up to the next , or }, quotes removed for a string.
    std::optional<std::string> raw(std::string_view name) const {
        const std::string key = "\"" + std::string(name) + "\":";
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return std::nullopt;
        std::size_t i = at + key.size();
        if (i < line.size() && line[i] == '"') {
            std::string s;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] != '\\' || i + 1 >= line.size()) {
                    s += line[i];
                    continue;
                }
                switch (line[++i]) {
                    case 'n':
                        s += '\n';
                        break;
                    case 't':
                        s += '\t';
                        break;
                    case 'r':
                        s += '\r';
                        break;
                    case 'u':  // \u00XX: the trace escapes control characters so
                        s += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                        i += 4;
                        break;
                    default:
                        s += line[i];
                        break;
                }
            }
            return s;
        }
        const std::size_t end = line.find_first_of(",}", i);
        return line.substr(i, end - i);
    }
    std::int64_t num(std::string_view name) const {
        const auto v = raw(name);
        if (!v) {
            ADD_FAILURE() << "no field " << name << " in " << line;
            return -1;
        }
        return std::stoll(*v);
    }
    std::string str(std::string_view name) const { return raw(name).value_or("<none>"); }
};

inline std::vector<TraceEvent> events(const std::vector<std::string>& lines) {
    std::vector<TraceEvent> out;
    for (const std::string& line : lines) {
        TraceEvent e{line, {}};
        e.ev = e.str("ev");
        out.push_back(std::move(e));
    }
    return out;
}

// Only the events of the given kinds, in order.
inline std::vector<TraceEvent> only(const std::vector<TraceEvent>& all,
                                    std::initializer_list<std::string_view> kinds) {
    std::vector<TraceEvent> out;
    for (const TraceEvent& e : all)
        for (std::string_view k : kinds)
            if (e.ev == k) out.push_back(e);
    return out;
}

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
