// libFuzzer over whole runs of the program: the bytes are a jox-sim script, run through the
// machine (not only parsed) and read as jox-sim reads its standard input. A first line "#! WORDS"
// gives jox-sim options and the program's words; outputs are dropped. Every run must end as the
// program or --until ends it, with a known exit code, unless the script's own start (its option
// lines, a layout that cannot type its text) or a layout unknown here refuses it, as jox-sim
// would say.
//
// A run lasts until a few virtual seconds past its last event (sooner if --until says so), so
// that what the last key set going has time to show and the fuzzer still tries many inputs a
// second; a script that wants the screen saver has an event past its minute.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/options.h"
#include "host/headless/run.h"
#include "host/headless/script.h"

namespace {

constexpr std::int64_t kPastLastEventMs = 3'000;
constexpr std::int64_t kShortestRunMs = 4'000;  // the start-up's calibration and the title
constexpr std::int64_t kLongestRunMs = 70'000;

// The options of a "#!" first line, if it has them.
std::optional<headless::Options> options_from(std::string_view first_line) {
    if (first_line.substr(0, 2) != "#!") return std::nullopt;
    std::vector<std::string> args;
    std::string word;
    for (const char c : first_line.substr(2)) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) args.push_back(std::exchange(word, {}));
        } else {
            word += c;
        }
    }
    if (!word.empty()) args.push_back(word);
    headless::OptionsParse parsed = headless::parse_options(args);
    if (!parsed.ok() || parsed.options.help) return std::nullopt;
    headless::Options o = std::move(parsed.options);
    // Nothing is written, and the bytes are the script.
    o.script_path.reset();
    o.trace_path.reset();
    o.screen.reset();
    o.shots.clear();
    o.wav_path.reset();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    headless::ScriptParse parsed = headless::parse_script(text);
    if (!parsed.ok()) return 0;

    const std::optional<headless::Options> given = options_from(text.substr(0, text.find('\n')));
    headless::Options options = given.value_or(headless::Options{});
    std::int64_t last_ms = 0;
    for (const headless::ScriptEvent& e : parsed.events) last_ms = std::max(last_ms, e.t_ms);
    const std::int64_t bound_ms =
        std::clamp<std::int64_t>(last_ms + kPastLastEventMs, kShortestRunMs, kLongestRunMs);
    options.until_ms = std::clamp<std::int64_t>(options.until_ms, 0, bound_ms);

    options.script_path = "-";
    headless::RunSetup setup;
    setup.stdin_text = std::string(text);
    setup.environment = std::vector<std::string>{std::string("JOX=") + JOX_BUILD_DIR};
    setup.cwd = JOX_BUILD_DIR;
    const headless::Result r = headless::run(options, std::move(setup));
    switch (r.ending) {
        case headless::Ending::program_exit:
            if (r.exit_code != 0 && r.exit_code != 1) __builtin_trap();
            break;
        case headless::Ending::until:
            if (r.exit_code != headless::kExitUntil) __builtin_trap();
            break;
        case headless::Ending::usage:
            // Only what needs more than parse_script's reading under US keys may refuse it:
            // the script's own option lines, a line its own layout cannot type, or a layout
            // (the script's or the first line's) the system's keyboard data does not hold.
            if (r.exit_code != headless::kExitUsage ||
                !(r.message.starts_with("script -: ") || r.message.starts_with("--layout: ")))
                __builtin_trap();
            return 0;
    }
    // The run stops at the first seam call past --until: a counted wait runs to its end.
    if (r.end_ns > (options.until_ms + 1000) * 1'000'000) __builtin_trap();
    return 0;
}
