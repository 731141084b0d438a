// The page's settings: its address (?name=VENRA!&sound=0&size=4&greys=0&lights=0) read into
// the program's words and the host's own choices.
//
//   name=TEXT      the magic name (word 1)
//   sound=0|1      0: all sound off (NS)
//   greys=0|1      0: no grey-key clicks (G-; left out with sound=0, which silences them too)
//   lights=0|1     0: no lock lights (L-)
//   size=N         the letter size, a whole number 1 to 99 (1 small, 2 medium, 4 large)
//   exitkey=NAME   a key that stands in for Scroll Lock: a key that types nothing (Pause,
//                  F1-F12, RCtrl, Menu, Ins...; a script key name or the browser's)
//   date=YYYY-MM-DD, clock=HH:MM:SS   the start, as UTC, in place of the browser's clock
//   test-script=TEXT, test-shots=MS,MS..., test-until=MS   the test mode: virtual time
//                  follows the script as in jox-sim, and the picture is kept at each shot;
//                  taken only with test=1 on a page served from this computer (localhost)
//
// The address is untrusted: a bad value gives one line in `messages` and the default; an
// unknown setting gives a line and is ignored. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key_names.h"

namespace web {

struct TestRun {
    std::string script;                  // jox-sim script text
    std::vector<std::int64_t> shots_ms;  // in time order
    std::int64_t until_ms = 0;           // after the last shot when not given
};

struct WebSettings {
    std::vector<std::string> words;  // words 1 to 4 for the program (word 0 is the host's)
    std::optional<pc::KeyCode> scroll_lock_key;
    std::optional<std::int64_t> start_calendar_s;  // date and clock given: the start as UTC
    std::optional<TestRun> test;
    std::vector<std::string> messages;  // one line per bad or unknown setting
};

// `query` is the address's search part, with or without its leading '?'. `now_calendar_s` is
// the browser's local time as seconds since 1970, what a PC's clock would show: the date or
// the clock given alone takes the other half from it. `from_this_computer`: the page was
// served from localhost, the one place the test settings are taken from (with test=1).
WebSettings read_settings(std::string_view query, std::int64_t now_calendar_s,
                          bool from_this_computer = false);

// A key's unshifted character as the browser reports it (KeyboardEvent.code's key).
struct LayoutKey {
    std::uint8_t scan = 0;  // its set-1 make code (a one-byte key)
    char32_t c = 0;

    bool operator==(const LayoutKey&) const = default;
};

// The page's layout word, "KeyQ:97,KeyW:122,...": the keys the shared table knows and
// that send one byte, with their characters (code points, printable: 20h and up). Anything
// else in the word is passed over.
std::vector<LayoutKey> read_layout_word(std::string_view word);

// %XX and '+' decoded; a broken escape is kept as it stands.
std::string decode_component(std::string_view text);

}  // namespace web
