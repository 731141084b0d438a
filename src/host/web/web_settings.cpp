/*
 * Turns the query part of a page address into a WebSettings. read_settings cuts the query into
 * pairs, decodes each key and value, and keeps what it finds in locals. Only after the last pair
 * does it build the program's words, the start time and the test run, so these come out the same
 * whatever order the address uses. Problems become lines in messages and reading goes on.
 * read_layout_word is a separate entry for the page's keyboard layout, and no state is kept
 * between calls.
 */
#include "host/web/web_settings.h"

#include <algorithm>

#include "host/headless/options.h"
#include "host/headless/script.h"
#include "host/headless/text.h"
#include "pc/ascii.h"
#include "pc/usb_keys.h"

namespace web {

namespace {

// The message for a bad size spells this limit out as text, so the two must change together.
constexpr int kMaxSize = 99;
constexpr std::int64_t kDaySeconds = 86'400;
// The longest name the program keeps.
constexpr std::size_t kMaxNameChars = 79;

// Gives 0 to 15 for either case of letter and -1 for anything else, so a caller must test the sign
// before using the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A 0/1 switch; nothing (and a message) for anything else.
std::optional<bool> read_switch(std::string_view key, std::string_view value,
                                std::vector<std::string>& messages) {
    // Only the single character counts: "true", "01" and the empty value of a bare "sound" all
    // reach the message.
    if (value == "0") return false;
    if (value == "1") return true;
    messages.push_back(std::string(key) + " " + headless::quoted(value) +
                       " is not 0 or 1: the default (1) is used");
    return std::nullopt;
}

// What the program would read as one of its own switches or a size, not as a name.
bool is_program_word(std::string_view w) {
    // The whole word must match, whatever its case: "ns" is caught, "NSX" can still be a name.
    for (std::string_view sw : {"NS", "NOSOUND", "G+", "G-", "L+", "L-", "?"})
        if (pc::same_without_case(w, sw)) return true;
    // Leading blanks and one sign are passed over and only the next character is judged, so "
    // +4you" counts as a size, while "0abc" and "-0" do not.
    std::size_t i = 0;
    while (i < w.size() && (w[i] == ' ' || w[i] == '\t')) ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    return i < w.size() && w[i] >= '1' && w[i] <= '9';
}

// The key named for exitkey: a script key name or the browser's (ContextMenu, F13), Menu
// for the menu key.
std::optional<pc::KeyCode> exit_key_named(std::string_view name) {
    // Script names are tried first, so a name that both tables know takes its script meaning.
    if (auto key = pc::find_key(name)) return key;
    if (pc::same_without_case(name, "Menu")) name = "ContextMenu";
    // The result is also empty when the usage is known but has no set-1 code.
    if (auto usage = pc::usage_for_name(name)) return pc::set1_for_usage(*usage);
    return std::nullopt;
}

// Keys that neither type nor shift anything: standing in for Scroll Lock, they take nothing
// from the child. By their USB usage: F1-F12, Print Screen, Scroll Lock, Pause, Insert, Home,
// Page Up, Delete, End, Page Down, the arrows, Menu, F13-F24, the right-hand Ctrl.
bool types_nothing(const pc::KeyCode& key) {
    // kFirst[r] and kLast[r] are the two ends, both included, of one range of usages; a new range
    // needs an entry at the same place in each array.
    constexpr int kFirst[] = {58, 101, 104, 228};
    constexpr int kLast[] = {82, 101, 115, 228};
    for (std::size_t r = 0; r < std::size(kFirst); ++r) {
        for (int usage = kFirst[r]; usage <= kLast[r]; ++usage) {
            const auto k = pc::set1_for_usage(usage);
            // The make codes are compared because the caller has only a KeyCode, which may have
            // come from a script name and carries no usage.
            if (k && k->make == key.make) return true;
        }
    }
    return false;
}

// All or nothing: one bad entry rejects the list. Equal neighbours pass, so "100,200,200" is
// accepted and "200,100" is not. Empty text gives an empty list, not a failure.
std::optional<std::vector<std::int64_t>> read_times(std::string_view text) {
    std::vector<std::int64_t> times;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto t = headless::parse_count(text.substr(0, comma), headless::kMaxTime_ms);
        if (!t || (!times.empty() && *t < times.back())) return std::nullopt;
        times.push_back(*t);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        // After "5," nothing is left, and the loop would end as if the list were complete; this
        // makes a trailing comma an error.
        if (text.empty()) return std::nullopt;
    }
    return times;
}

}  // namespace

std::vector<LayoutKey> read_layout_word(std::string_view word) {
    constexpr std::int64_t kLastCodePoint = 0x10FFFF;
    std::vector<LayoutKey> keys;
    while (!word.empty()) {
        const auto comma = word.find(',');
        const std::string_view entry = word.substr(0, comma);
        // The word moves past this entry before any check, so each continue below goes on to the
        // next entry instead of looping on the same one.
        word = comma == std::string_view::npos ? std::string_view() : word.substr(comma + 1);
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos) continue;
        const auto usage = pc::usage_for_name(entry.substr(0, colon));
        const auto c = headless::parse_count(entry.substr(colon + 1), kLastCodePoint);
        if (!usage || !c || *c < 0x20 || *c == 0x7F) continue;
        const auto key = pc::set1_for_usage(*usage);
        // Set 1 marks a key's release with bit 80h, so a one-byte make code lies below it.
        // "KeyQ:97" passes and gives scan 10h with the character a, as on a French keyboard.
        if (!key || key->make.size != 1 || key->make.data[0] >= 0x80) continue;
        keys.push_back({key->make.data[0], static_cast<char32_t>(*c)});
    }
    return keys;
}

std::string decode_component(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A literal plus therefore has to arrive as %2B.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            // "%4A" gives 4 * 16 + 10 = 74, the letter J. The result is not scanned again, so
            // "%2541" becomes "%41" and not "A".
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

WebSettings read_settings(std::string_view query, std::int64_t now_calendar_s,
                          bool from_this_computer) {
    WebSettings s;
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);

    // These stay empty until their key turns up, which keeps a setting left out apart from one
    // given with an empty value.
    std::optional<std::string> name;
    bool sound = true, greys = true, lights = true;
    std::optional<std::string> size;
    std::optional<std::string> date, clock, script, shots, until;
    bool test_asked = false;

    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        // The pair is split before decoding and at the first '=' only, so "name=A=B" gives "A=B",
        // and an escaped & or = stays part of the value.
        const auto eq = pair.find('=');
        const std::string key = decode_component(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : decode_component(pair.substr(eq + 1));
        auto& m = s.messages;
        if (key == "name") {
            name = value;
        } else if (key == "sound") {
            // The last one in the address wins, and a bad value puts the default back:
            // "sound=0&sound=x" leaves the sound on.
            sound = read_switch(key, value, m).value_or(true);
        } else if (key == "greys") {
            greys = read_switch(key, value, m).value_or(true);
        } else if (key == "lights") {
            lights = read_switch(key, value, m).value_or(true);
        } else if (key == "size") {
            const auto n = headless::parse_count(value, kMaxSize);
            if (n && *n >= 1) {
                size = std::to_string(*n);
            } else {
                m.push_back("size " + headless::quoted(value) +
                            " is not a whole number from 1 to 99: the default (2) is used");
            }
        } else if (key == "exitkey") {
            const auto k = exit_key_named(value);
            if (!k) {
                m.push_back(
                    "exitkey " + headless::quoted(value) +
                    " is not a key name (Pause, F12, RCtrl...): Scroll Lock alone ends JOX");
            } else if (!types_nothing(*k)) {
                m.push_back("exitkey " + headless::quoted(value) +
                            " types or shifts: only a key that types nothing (Pause, F1-F12, "
                            "RCtrl, Menu, Ins...) may stand in; Scroll Lock alone ends JOX");
            } else {
                s.scroll_lock_key = k;
            }
        } else if (key == "date") {
            date = value;
        } else if (key == "clock") {
            clock = value;
        } else if (key == "test") {
            test_asked = read_switch(key, value, m).value_or(false);
        } else if (key == "test-script") {
            script = value;
        } else if (key == "test-shots") {
            shots = value;
        } else if (key == "test-until") {
            until = value;
        } else {
            m.push_back("unknown setting " + headless::quoted(key) + ": ignored");
        }
    }

    // The name comes first; switches only when they differ from the program's defaults.
    if (name) {
        // Blank is judged before printable, so a name of tabs alone quietly gives the default
        // instead of a message.
        const bool blank =
            std::all_of(name->begin(), name->end(), [](char c) { return c == ' ' || c == '\t'; });
        // Bytes above 7Eh fail whether char is signed or not: as negative numbers they miss the
        // lower bound, otherwise the upper one.
        const bool printable =
            std::all_of(name->begin(), name->end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
        if (name->empty() || blank) {
            // No name: the program's own.
        } else if (!printable) {
            s.messages.push_back("name " + headless::quoted(*name) +
                                 " has characters a keyboard cannot type: the default name is "
                                 "used");
        } else if (is_program_word(*name)) {
            s.messages.push_back("name " + headless::quoted(*name) +
                                 " is one of the settings' own words: the default name is used");
        } else {
            // Only one-byte characters get this far, so the cut cannot split one.
            s.words.push_back(name->substr(0, kMaxNameChars));
        }
    }
    // NS and G- exclude each other, so with the name, L- and the size there are at most four
    // words.
    if (!sound) s.words.emplace_back("NS");
    if (!greys && sound) s.words.emplace_back("G-");
    if (!lights) s.words.emplace_back("L-");
    if (size) s.words.push_back(*size);

    if (date || clock) {
        // A clock before 1970 counts as 0, which also keeps the remainder below from going
        // negative.
        const std::int64_t now_s = std::max<std::int64_t>(now_calendar_s, 0);
        // For 100000 s the day starts at 86400 and the time is 13600; clock=01:00:00 then replaces
        // only the time, giving 90000.
        std::int64_t day_s = now_s - now_s % kDaySeconds;
        std::int64_t time_s = now_s % kDaySeconds;
        if (date) {
            // The value goes through the headless option parser as a one-item command line, and
            // only the year, month and day are taken from the result.
            const std::vector<std::string> args{"--date=" + *date};
            const auto parsed = headless::parse_options(args);
            if (parsed.ok()) {
                const auto& o = parsed.options;
                day_s = headless::days_from_civil(o.year, o.month, o.day) * kDaySeconds;
            } else {
                s.messages.push_back("date " + headless::quoted(*date) +
                                     " is not a date YYYY-MM-DD from 1980-01-01 to 2099-12-31: "
                                     "today is used");
            }
        }
        if (clock) {
            const std::vector<std::string> args{"--clock=" + *clock};
            const auto parsed = headless::parse_options(args);
            if (parsed.ok()) {
                const auto& o = parsed.options;
                time_s = o.hour * 3600 + o.minute * 60 + o.second;
            } else {
                s.messages.push_back("clock " + headless::quoted(*clock) +
                                     " is not a time of day HH:MM:SS: the time now is used");
            }
        }
        // A half that was missing or bad still holds its value from now_s, so the start is set
        // even when neither could be read.
        s.start_calendar_s = day_s + time_s;
    }

    // The test settings can end JOX at once or play keys: never from a link to the page.
    if (test_asked && !from_this_computer) {
        s.messages.emplace_back(
            "test=1 is taken only on a page served from this computer: no test run");
    }
    // When test=1 is refused, the test settings are dropped under the message just given; the one
    // below is for an address that never asked.
    const bool test_allowed = test_asked && from_this_computer;
    if ((script || shots || until) && !test_allowed) {
        if (!test_asked) {
            s.messages.emplace_back(
                "the test settings (test-script, test-shots, test-until) need test=1: ignored");
        }
    } else if (script || shots || until) {
        TestRun t;
        t.script = script.value_or("");
        if (shots) {
            if (auto times = read_times(*shots)) {
                t.shots_ms = std::move(*times);
            } else {
                s.messages.push_back("test-shots " + headless::quoted(*shots) +
                                     " is not a list of times MS,MS... in order: no shots");
            }
        }
        // read_times lets no time go down, so the last entry is the latest.
        const std::int64_t last_shot = t.shots_ms.empty() ? 0 : t.shots_ms.back();
        t.until_ms = last_shot + 1;
        if (until) {
            if (auto u = headless::parse_count(*until, headless::kMaxTime_ms)) {
                // The run cannot end before its last shot: with shots 100,500 the least is 501, so
                // test-until=300 gives 501 and 2000 stays 2000.
                t.until_ms = std::max(*u, t.until_ms);
            } else {
                s.messages.push_back("test-until " + headless::quoted(*until) +
                                     " is not a time in ms: the run ends after the last shot");
            }
        }
        s.test = std::move(t);
    }
    return s;
}

}  // namespace web
