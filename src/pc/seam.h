// The seam between the program and the virtual PC.
//
// Free functions with the names a DOS C programmer knows. Each one dispatches to the
// running Machine (Machine::current()). The program includes this header and nothing
// else of src/pc but the plain helpers that know no machine; the types the calls hand
// out (the video adapter, its cell fonts, trace fields) come with it. Every call is an instruction
// boundary: a pending keyboard interrupt is delivered there, before the call's own operation (for
// enable_interrupts, right after it), when interrupts are on and the previous interrupt
// was acknowledged at port 20h. Every call costs virtual time (see pc/clock.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cell_font.h"
#include "pc/trace_field.h"
#include "pc/video.h"

namespace pc {

// Thrown by dos::exit and caught by the program's entry: the program has ended with `code`.
struct ProgramExit {
    int code;
};

// Thrown by a host out of a seam call to stop the program from outside (a signal on the
// desktop): the program puts vector 9 back, as on every way out, and ends with `code`.
struct HostStop {
    int code;
};

// An interrupt handler as the program installs it: no arguments, no result.
using Handler = void (*)();

// --- ports and interrupts ---------------------------------------------------------------
void outp(std::uint16_t port, std::uint8_t value);
std::uint8_t inp(std::uint16_t port);
void disable_interrupts();
void enable_interrupts();
Handler get_vector(int n);
void set_vector(int n, Handler handler);

// --- BIOS data area (segment 40h) -------------------------------------------------------
std::uint8_t peek(std::uint16_t offset);
void poke(std::uint16_t offset, std::uint8_t value);

// --- BIOS keyboard service (interrupt 16h) ----------------------------------------------
// Functions 00h and 10h: wait for a key and take it out of the buffer. Result AX:
// scan code in the high byte, character in the low byte.
std::uint16_t bios_key_read(std::uint8_t fn);
// Functions 01h and 11h: the key waiting (left in the buffer), or nothing.
std::optional<std::uint16_t> bios_key_status(std::uint8_t fn);

// --- counted waits ----------------------------------------------------------------------
// n passes of an empty counting loop. Never spins: it only advances the virtual clock.
void count_passes(std::uint32_t n);

// --- the video adapter and the trace, for the graphics library --------------------------
// A seam call like the others (interrupt boundary), charging `pixels` touched pixels.
VideoAdapter& video(std::uint32_t pixels = 0);
// The adapter as it stands, to look at before the call's own video(n) (how many pixels
// will it touch?): no boundary, no cost.
const VideoAdapter& video_state();
// A record of the graphics library in the trace, stamped with the current virtual time;
// nothing when no trace is written or its kind is not selected. No boundary, no cost.
void trace_event(std::string_view ev, std::initializer_list<Field> fields = {});

// --- DOS services -----------------------------------------------------------------------
namespace dos {

struct Time {
    int hour;
    int minute;
    int second;
    int hundredths;
};

struct Date {
    int year;
    int month;
    int day;
    int weekday;  // 0 = Sunday
};

// A block of memory from the DOS allocator. Give it back with dos::free.
struct Memory {
    std::vector<std::uint8_t> bytes;
};

Time get_time();
Date get_date();
std::int64_t calendar_time();  // seconds since 1970-01-01 00:00 UTC

bool console_status();        // a key is waiting at the console
std::uint8_t console_read();  // read without echo; an extended key is 0, then its scan code

// Environment. JOX and PATH are shown as drive C: lists joined with ';'.
std::optional<std::string> getenv(std::string_view name);

// Files: paths in drive C: form (C:\DIR\FILE, backslashes or slashes) or host form.
// Names compare without case.
bool file_exists(std::string_view path);
std::string current_directory();  // "C:\home\ann"
// The host paths of the files matching a wildcard pattern (* and ? in the last element
// only), sorted by name. Used by the graphics library to register fonts.
std::vector<std::string> find_files(std::string_view pattern);
// A drive C: path (or host path) turned into the host path it names.
std::string host_path(std::string_view dos_path);

std::optional<Memory> allocate(std::uint32_t bytes);
void free(Memory& block);

[[noreturn]] void exit(int code);

}  // namespace dos
}  // namespace pc
