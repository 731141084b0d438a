// One headless run of the program, in process: what jox-sim does, for tests as well.
//
// Each run makes a fresh Machine, puts the program's global records and the graphics
// library back to their start-up state, calls the program's entry with its words and
// catches the way it ends. A stand-in entry (tests) runs on the fresh machine as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/headless/options.h"
#include "host/headless/script.h"
#include "pc/machine.h"

namespace headless {

enum class Ending {
    program_exit,  // the program ended with an exit code
    until,         // --until ended the run (exit status 124)
    usage,         // the run was refused before it started (exit status 2)
};

inline constexpr int kExitUntil = 124;
inline constexpr int kExitUsage = 2;

struct Result {
    int exit_code = 0;
    Ending ending = Ending::program_exit;
    std::int64_t end_ns = 0;            // virtual time at the end
    std::string message;                // why the run was refused or stopped short; output faults
    std::vector<std::string> warnings;  // before the run: letters of the name left out
    std::string trace;                  // the trace text, when RunSetup::keep_trace
    std::string screen_text;            // text dump of the display at the end
    std::vector<pc::SpeakerEvent> speaker_events;  // when RunSetup::keep_sound
};

// The program's entry point: words 0, 1, ...
using Entry = std::function<void(std::span<const std::string>)>;

// What an in-process caller may give beyond the command line.
struct RunSetup {
    // Input events, posted in the order given; when unset, the script named by
    // Options::script_path (if any) is checked whole, then read again line by line as the
    // run goes.
    std::optional<std::vector<ScriptEvent>> events;
    // Keep the trace text in Result::trace (as well as writing Options::trace_path).
    bool keep_trace = false;
    // Keep every speaker change in Result::speaker_events.
    bool keep_sound = false;
    // A stand-in for the program (tests), run on the fresh machine as it is, ending by
    // returning (exit code 0) or by pc::ProgramExit; unset = program_main.
    Entry entry;
    // The program's environment ("NAME=value") and current directory (host form); unset =
    // this process's own.
    std::optional<std::vector<std::string>> environment;
    std::optional<std::string> cwd;
    // Standard input for --script - (tests, fuzz targets), read line by line as a script file
    // is; unset = the process's standard input.
    std::optional<std::string> stdin_text;
};

Result run(const Options& options, RunSetup setup = {});

// Word 0 when --program-path is not given: this executable's path in drive C: form.
std::string default_program_path();

}  // namespace headless
