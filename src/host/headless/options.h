// The command line of jox-sim: every option of the harness, and the program's words.
//
//   jox-sim [OPTIONS] [--] [WORD...]
//
// Options are "--name value" or "--name=value". The first word that is not an option, or
// every word after "--", is the program's words 1, 2, ... (UTF-8, made code page 437 as jox
// makes them, unless --raw-words).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/script.h"
#include "host/layout/layout.h"
#include "pc/expected.h"
#include "pc/machine.h"

namespace headless {

// A display file: the extension decides what is written.
enum class DisplayFormat { png, txt };

struct DisplayFile {
    std::string path;
    DisplayFormat format = DisplayFormat::png;
};

struct Shot {
    std::int64_t t_ms = 0;
    DisplayFile file;
};

struct Options {
    std::optional<std::string> script_path;  // "-" = standard input
    std::int64_t until_ms = 900'000;
    pc::AdapterKind adapter = pc::AdapterKind::vga;
    std::optional<int> start_mode;  // default: 7 on the monochrome kinds, else 3
    bool enhanced = true;
    layout::LayoutName layout;  // the keyboard layout: us unless --layout
    std::uint8_t lock_flags = 0x20;
    int year = 2026, month = 1, day = 1;
    int hour = 10, minute = 0, second = 0;
    std::uint32_t memory_kb = 512;
    std::optional<std::string> program_path;        // word 0; default: jox-sim's own path
    std::optional<std::string> trace_path;          // "-" = standard output
    std::set<std::string, std::less<>> trace_only;  // empty: every kind
    std::optional<DisplayFile> screen;
    std::vector<Shot> shots;  // in time order
    std::optional<std::string> wav_path;
    bool help = false;
    bool raw_words = false;          // the words' bytes as they stand, no UTF-8 conversion
    std::vector<std::string> words;  // the program's words 1, 2, ...
    std::set<std::string, std::less<>> given;  // the options named on the command line

    // The start-up mode in effect (the option, or the adapter's default).
    int effective_start_mode() const;
    // Seconds since 1970-01-01 00:00 UTC of the start date and time.
    std::int64_t start_calendar_s() const;
};

struct OptionsParse {
    Options options;
    std::string error;  // names the faulty option when the command line is refused

    bool ok() const { return error.empty(); }
};

// Reads the command line without word 0.
OptionsParse parse_options(std::span<const std::string> args);
OptionsParse parse_options(int argc, const char* const* argv);

// The options and words a script begins with, where the command line gave none; the fault
// names the option whose value is refused.
pc::Expected<void> apply_setup(Options& options, const ScriptSetup& setup);

// The text printed for --help.
std::string_view usage_text();

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(int year, int month, int day);

}  // namespace headless
