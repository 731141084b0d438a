/*
 * Turns the environment's raw strings into the typed settings of one run, and answers the few
 * command lines that need no run at all. Each variable is fetched through the lookup the caller
 * passes in, parsed by a small function that returns nothing for bad input, and stored only when
 * parsing succeeds, so a rejected value leaves the default in place and adds a message. The
 * parsers and the blank trimming are shared with the settings file reader, which keeps both
 * sources to the same rules. The search for the fonts' folder works from paths and a file test
 * supplied by the caller.
 */
#include "host/desktop/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "pc/printable.h"

namespace desktop {

// The result is a view into the caller's characters, so it must not outlive them. Text of nothing
// but blanks comes back empty.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

namespace {

std::string_view trim(std::string_view s) {
    return trim_blanks(s);
}

// The presence of this one file is what marks a directory as holding the fonts.
constexpr std::string_view kMarkerFont = "ROMAN.FON";

// The defaults and names here are written out by hand: a change to kDefaultVolumePercent or to a
// row of setting_keys() has to be made in this text too.
constexpr std::string_view kUsage =
    "usage: jox [NAME] [NS] [G-|G+] [L-|L+] [SIZE] ['?']\n"
    "JOX, a full-screen keyboard toy for babies and toddlers.\n"
    "\n"
    "Words (up to four, any letter case):\n"
    "  NAME         the magic name, first word only (default JOX)\n"
    "  NS, NOSOUND  no tones or clicks (each key still ticks faintly, as on the old\n"
    "               PC; JOX_VOLUME=0 is silence)\n"
    "  G- / G+      grey-key clicks off / on\n"
    "  L- / L+      lock lights off / on\n"
    "  SIZE         letters: 1 small, 2 medium (default), 4 large; below 2 small,\n"
    "               above 2 large; 0 is no size\n"
    "  '?'          the two help pages, then the program ends (quote it)\n"
    "\n"
    "Settings, from the environment, else from ~/.config/jox/jox.conf, else from\n"
    "/etc/jox/jox.conf (there: the name in lower case without JOX_, as\n"
    "scroll-lock-key = Pause, and words = VENRA! 4 for the words):\n"
    "  JOX=DIR:DIR...             the folders searched for the fonts (ROMAN.FON)\n"
    "  JOX_SCROLL_LOCK_KEY=NAME   this key acts as Scroll Lock (Pause, F12, RCtrl...)\n"
    "  JOX_VOLUME=0..100          loudness of the speaker (default 50; 0 is silence)\n"
    "  JOX_LAYOUT=NAME[:VARIANT]  the keyboard layout, not the desktop's (fr, de...)\n"
    "  JOX_WINDOW=1               a normal window instead of the whole screen\n"
    "  JOX_VIDEO=x11|wayland      the display to use when both are there\n"
    "  JOX_KWIN_RULE=no           on KDE, add no KWin rule for JOX's windows (Super)\n"
    "  JOX_RECORD=FILE            write the run as a jox-sim script (for bug reports)\n"
    "  JOX_TIMING_FILE=PATH       write each key's key-to-screen time (microseconds)\n"
    "\n"
    "To leave: hold Ctrl and press Scroll Lock three times, no other key between.\n"
    "Without a Scroll Lock key, name another key you have: the line\n"
    "  scroll-lock-key = Pause\n"
    "in ~/.config/jox/jox.conf, or start it as JOX_SCROLL_LOCK_KEY=Pause jox\n"
    "\n"
    "jox --version gives the version; the manual is jox(6): man 6 jox\n";

}  // namespace

std::optional<std::string> own_answer(const std::vector<std::string>& words,
                                      std::string_view version) {
    // With a second word beside it, --help is not answered here: "--help NS" gives nothing.
    if (words.size() != 1) return std::nullopt;
    if (words[0] == "--help" || words[0] == "-h") return std::string(kUsage);
    if (words[0] == "--version") return "jox " + std::string(version) + "\n";
    return std::nullopt;
}

std::optional<bool> parse_yes_no(std::string_view text) {
    std::string word(trim(text));
    // The cast from unsigned char matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for bytes above 127.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "yes" || word == "1") return true;
    if (word == "no" || word == "0") return false;
    return std::nullopt;
}

std::optional<int> parse_percent(std::string_view text) {
    text = trim(text);
    // Three characters are enough for 100, and the limit keeps the number far from overflowing an
    // int. It also refuses padded forms: "050" gives 50, but "0100" is too long.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "5x" parses as 5 with the end
    // short of the text; comparing the end refuses it. A leading plus sign is refused as well,
    // while "-5" parses and fails the range test below.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < 0 || value > 100) return std::nullopt;
    return value;
}

Settings read_settings(const EnvLookup& env, std::vector<std::string>& messages) {
    Settings s;
    if (const char* v = env("JOX_VOLUME")) {
        if (auto p = parse_percent(v)) {
            s.volume_percent = *p;
        } else {
            messages.push_back("JOX_VOLUME must be a whole number from 0 to 100; using " +
                               std::to_string(kDefaultVolumePercent));
        }
    }
    if (const char* v = env("JOX_WINDOW")) {
        const std::string_view w = trim(v);
        if (w == "1") {
            // Only an exact 1 opens a window. A 0 or a blank value keeps the default without a
            // message.
            s.windowed = true;
        } else if (w != "0" && !w.empty()) {
            messages.push_back(
                "JOX_WINDOW must be 1 (a window) or 0 (the whole screen); "
                "using the whole screen");
        }
    }
    if (const char* v = env("JOX_SCROLL_LOCK_KEY")) {
        const std::string_view name = trim(v);
        if (!name.empty()) {
            // The key stays unset when the name is unknown, so the message can say that Scroll
            // Lock alone ends the program.
            if (auto key = pc::find_key(name)) {
                s.scroll_lock_key = *key;
            } else {
                messages.push_back("JOX_SCROLL_LOCK_KEY: no key is called " + pc::quoted(name) +
                                   "; only Scroll Lock ends the program");
            }
        }
    }
    if (const char* v = env("JOX_TIMING_FILE")) s.timing_file = v;
    if (const char* v = env("JOX_RECORD"); v != nullptr && *v != '\0') s.record_file = v;
    if (const char* v = env("JOX_VIDEO"); v != nullptr && *v != '\0') {
        if (auto choice = parse_video_choice(v)) {
            s.video = *choice;
        } else {
            messages.push_back("JOX_VIDEO must be x11 or wayland; choosing as when it is unset");
        }
    }
    // A value of blanks only counts as unset here, so it keeps the default and adds no message.
    if (const char* v = env("JOX_KWIN_RULE"); v != nullptr && !trim(v).empty()) {
        if (auto yes = parse_yes_no(v)) {
            s.kwin_rule = *yes;
        } else {
            messages.push_back("JOX_KWIN_RULE must be yes (1) or no (0); using yes");
        }
    }
    return s;
}

std::optional<std::string> default_font_dir(const std::string& exe_dir, std::string_view data_dir,
                                            const std::function<bool(const std::string&)>& exists) {
    // An empty directory gets no slash, so the name stays relative instead of landing in the root
    // directory.
    auto join = [](const std::string& dir, std::string_view name) {
        std::string p = dir;
        if (!p.empty() && p.back() != '/') p += '/';
        p += name;
        return p;
    };
    // A build tree: the fonts lie beside the program, which finds them there itself.
    if (exists(join(exe_dir, kMarkerFont))) return std::nullopt;
    // The parts are joined as they stand, with ".." kept: "/usr/bin" and "../share/jox" give
    // "/usr/bin/../share/jox". The path is returned only when the marker font is found in it.
    std::string installed = join(exe_dir, data_dir);
    if (exists(join(installed, kMarkerFont))) return installed;
    return std::nullopt;
}

}  // namespace desktop
