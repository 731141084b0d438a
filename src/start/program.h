// The program's one way in, the same for every host.
//
// A host makes the pc::Machine (which the seam then reaches), attaches what it wants to
// the machine (a trace, its own pc::Host), and calls program_main with the words of the
// command line. Nothing else of the program is a host's business.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Runs JOX on the running machine with the command-line words (word 0 is the program's
// path in drive C: form): every record of the program back to its start value, then the
// start-up steps and the screens. Returns the code the program ended with.
//
// A pc::HostStop thrown by the host (a signal on the desktop) puts the keyboard vector
// back like every other way out and ends with the stop's code. Anything else the host
// throws to end a run (jox-sim's --until) passes through unchanged.
[[nodiscard]] int program_main(std::span<const std::string> words);

// The typing screen's table: one character per set-1 scan code, "~" for none.
inline constexpr std::size_t PROGRAM_SCAN_TABLE_SIZE = 160;
using ScanTableBytes = std::span<const char, PROGRAM_SCAN_TABLE_SIZE>;

// The same with `scan_chars` as the typing screen's table, the one of the keyboard layout
// in use: handed over after the reset, before the first step, and constant from then on.
[[nodiscard]] int program_main(std::span<const std::string> words, ScanTableBytes scan_chars);

// What a host may ask before the run, to build the layout's table and check the name:
// the US keyboard's table (what program_main alone uses), whether the words make word 1
// the magic name, and the name taken when none is given.
ScanTableBytes us_scan_char_table();
bool program_takes_name(std::span<const std::string> words);
std::string_view program_default_name();

// Every record of the program and the graphics library back to its start value; each
// module resets its own. program_main does this first; tests call it between runs.
void reset_program_state();
