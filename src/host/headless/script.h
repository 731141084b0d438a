// The input script of a headless run: one line per event, "MS ACTION ARGS".
//
//   make HH | break HH | byte HH   one literal byte (make starts its repeat, break stops it)
//   key NAME                       the key's make bytes, its break bytes 60 ms later
//   hold NAME MS2                  make (the keyboard repeats it), break MS2 ms later
//   type TEXT                      a key per character, 1000 ms apart, Shift (AltGr) where
//                                  the layout needs it
//   rapid GAP TEXT                 the same, GAP ms apart
//   reply FE N | reply none N      the keyboard's answer to its next N commands
//
// make, break and byte take up to six bytes on one line, sent together (a key's whole make,
// as E0 1D, repeats as one). A script may begin, at time 0 and before any event, with the run's
// own start, as a recording of jox does; options given to jox-sim win over them:
//   option NAME VALUE              a jox-sim option: layout, date, clock, lock-flags, adapter,
//                                  start-mode, enhanced or memory-kb
//   word TEXT                      the program's next word, when jox-sim is given none
//                                  (%HH stands for a byte: '#', '%', blanks, control bytes)
//
// MS never goes back; '#' starts a comment anywhere; blank lines are ignored. Each line
// becomes one or more events at virtual times; events at the same time keep line order.
//
// parse_script reads a whole text at once. jox-sim checks a script file line by line before
// the run (check_script) and then reads it again as the run goes (stream_script), holding
// only the events of lines already read that are not yet due, so that its memory does not
// grow with the script's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/headless/script_input.h"
#include "host/layout/layout.h"
#include "pc/key_names.h"
#include "pc/machine.h"

namespace headless {

// The largest time a script or an option may name: well inside what nanoseconds hold.
inline constexpr std::int64_t kMaxTime_ms = 1'000'000'000'000;  // about 31 years

enum class InputKind {
    press,    // Machine::key_press: make bytes, starts the repeat
    release,  // Machine::key_release: break bytes, stops the repeat
    bytes,    // Machine::key_bytes: literal bytes, no repeat
    replies,  // Machine::script_replies
};

struct ScriptEvent {
    std::int64_t t_ms = 0;
    InputKind kind = InputKind::bytes;
    pc::KeyBytes bytes;                                // press, release, bytes
    pc::KeyboardReply reply = pc::KeyboardReply::ack;  // replies
    int count = 0;                                     // replies
    int line = 0;                                      // the script line it came from

    bool operator==(const ScriptEvent&) const = default;
};

struct ScriptParse {
    std::vector<ScriptEvent> events;  // in time order
    std::string error;                // "line N: ..." when the script is refused

    bool ok() const { return error.empty(); }
};

// The options a script may set for its run.
inline constexpr std::array<std::string_view, 8> kScriptOptions = {
    "layout", "date", "clock", "lock-flags", "adapter", "start-mode", "enhanced", "memory-kb"};

// The option and word lines a script begins with, as written (the values unchecked).
struct ScriptSetup {
    std::vector<std::pair<std::string, std::string>> options;  // name, value
    std::vector<std::string> words;
};

// The setup of a script text; of a script input, which is then rewound (or the fault).
ScriptSetup read_setup(std::string_view text);
pc::Expected<ScriptSetup> read_setup(ScriptInput& input);

// Reads a whole script. Any text, of any length and bytes, gives events or an error
// naming the first faulty line. `type` and `rapid` type with the strokes of `layout`
// (US when none is given); their text is UTF-8.
ScriptParse parse_script(std::string_view text);
ScriptParse parse_script(std::string_view text, const layout::Tables& layout);

// Reads every line of `input`, keeping none, and rewinds it for stream_script; the fault is
// "script NAME: line N: ..." or why it could not be read.
// `layout` as for parse_script (US when none is given).
pc::Expected<void> check_script(ScriptInput& input);
pc::Expected<void> check_script(ScriptInput& input, const layout::Tables& layout);

// Script events in time order, taken one at a time.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // The next event; null when there are no more (or they stopped at a fault).
    virtual const ScriptEvent* next() = 0;
    // Drops the event next() gave.
    virtual void pop() = 0;
    // How many events are in memory, read but not yet taken.
    virtual std::size_t held() const = 0;
    // "" or why the events stopped short.
    virtual std::string fault() const { return {}; }
};

// Events the caller made (tests), taken in the order given.
std::unique_ptr<EventSource> given_events(std::vector<ScriptEvent> events);

// The events of a script that check_script accepted, read from it as they come due: the same
// events, in the same order, as parse_script gives for the same text. A line that no longer
// reads as it did (the file changed) or a read fault stops them, and fault() says so.
// `layout` (US when none is given) must outlive the source.
std::unique_ptr<EventSource> stream_script(ScriptInput input);
std::unique_ptr<EventSource> stream_script(ScriptInput input, const layout::Tables& layout);

// Delay between a key's make and break bytes for `key` and `type`.
inline constexpr std::int64_t kKeyDown_ms = 60;
// Delay between the characters of `type`.
inline constexpr std::int64_t kTypeGap_ms = 1000;

}  // namespace headless
