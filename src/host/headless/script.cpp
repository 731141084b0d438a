// The script reader: text to timed keyboard events, or the first faulty line.
#include "host/headless/script.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <queue>
#include <utility>

#include "host/headless/text.h"
#include "host/layout/recording.h"
#include "host/layout/words.h"
#include "pc/ascii.h"
#include "start/program.h"

namespace headless {
namespace {

// Generated events (a key's break, the characters of a text) may run past kMaxTime_ms,
// but never past this.
constexpr std::int64_t kMaxEvent_ms = 2 * kMaxTime_ms;
// Small enough for the int that ScriptEvent::count is filled with.
constexpr std::int64_t kMaxReplyCount = 1'000'000'000;
// The scan code read_text uses for a tab character, which it does not look up in the layout's
// tables.
constexpr std::uint8_t kTab = 0x0F;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A carriage return is dropped like a blank, so scripts with CRLF line ends read the same as those
// with LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Takes the next blank-separated word off the front of `rest`.
std::string_view next_word(std::string_view& rest) {
    // Blanks before the word are skipped, those after it stay in `rest`. An empty result means
    // that the line has nothing more, which callers use to notice a missing word.
    rest = trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Takes one or two digits in either case and no prefix: "1E" gives 1 * 16 + 14 = 30 and "f" gives
// 15, while "0x1E" is refused for its length.
std::optional<std::uint8_t> parse_hex_byte(std::string_view s) {
    if (s.empty() || s.size() > 2) return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

// The option or word line a line is, when it is one (its form only: the reader checks it).
bool read_setup_line(std::string_view raw, ScriptSetup& setup, bool& events_seen) {
    // The text from the first '#' on is a comment; without one, find gives npos and the whole line
    // is kept.
    std::string_view rest = trim(raw.substr(0, raw.find('#')));
    // Blank and comment lines do not end the setup part, so they may stand between option lines.
    if (rest.empty()) return false;
    const std::string_view time = next_word(rest);
    const std::string_view action = next_word(rest);
    const bool is_option = pc::same_without_case(action, "option");
    // The first line that is anything else ends the setup part for good. No fault is raised here
    // for a malformed line; Reader reports it when the script is checked.
    if (events_seen || time != "0" || (!is_option && !pc::same_without_case(action, "word"))) {
        events_seen = true;
        return false;
    }
    if (is_option) {
        const std::string_view name = next_word(rest);
        // The value is the whole rest of the line, so it may contain blanks.
        setup.options.emplace_back(std::string(name), std::string(trim(rest)));
    } else {
        setup.words.push_back(layout::unescape_word(trim(rest)));
    }
    return true;
}

// Reads a script one line at a time: each line's events in the order the line makes them
// (not yet in time order), or the fault of the line.
class Reader {
  public:
    // Keeps a reference, so the tables must outlive the reader.
    explicit Reader(const layout::Tables& layout) : layout_(layout) {}

    // Appends the events of the next line to `out`; false when the line is refused (error()).
    bool read(std::string_view raw, std::vector<ScriptEvent>& out) {
        out_ = &out;
        // Blank and comment lines are counted too, so the number in a message matches the line in
        // the file.
        ++line_;
        read_line(raw);
        out_ = nullptr;
        // The error is not cleared by a later call: once a line is refused, every further read
        // returns false as well.
        return error_.empty();
    }

    // "line N: ..." once a line was refused.
    const std::string& error() const { return error_; }

    // The time of the latest line: no event of a line still to come is earlier.
    std::int64_t last_ms() const { return last_ms_; }

  private:
    // Only records the message. The caller must return by itself, or events of a refused line
    // would still be added.
    void fail(std::string message) {
        error_ = "line " + std::to_string(line_) + ": " + std::move(message);
    }

    void add(std::int64_t t_ms, InputKind kind, const pc::KeyBytes& bytes) {
        ScriptEvent e;
        e.t_ms = t_ms;
        e.kind = kind;
        e.bytes = bytes;
        e.line = line_;
        out_->push_back(e);
    }

    // A key pressed at t_ms and released down_ms later. Pause has no break and no repeat.
    void add_key(std::int64_t t_ms, const pc::KeyCode& key, std::int64_t down_ms) {
        // A key that does not repeat is sent as plain bytes, with no release to follow. Any other
        // key makes a press now and a release later: "1000 hold" with a time of 500 gives a press
        // at 1000 and a release at 1500.
        if (!key.repeats) {
            add(t_ms, InputKind::bytes, key.make);
            return;
        }
        add(t_ms, InputKind::press, key.make);
        if (!key.brk.empty()) add(t_ms + down_ms, InputKind::release, key.brk);
    }

    void read_line(std::string_view raw) {
        std::string_view rest = raw.substr(0, raw.find('#'));
        rest = trim(rest);
        if (rest.empty()) return;

        const std::string_view ms_word = next_word(rest);
        const auto t_ms = parse_count(ms_word, kMaxTime_ms);
        if (!t_ms) {
            fail("the time " + quoted(ms_word) + " is not a whole number of milliseconds (0 to " +
                 std::to_string(kMaxTime_ms) + ")");
            return;
        }
        // Equal times are allowed. ScriptStream depends on times never going back: it gives out an
        // event as soon as the latest line has reached that event's time.
        if (*t_ms < last_ms_) {
            fail("the time " + std::to_string(*t_ms) + " is less than the line before (" +
                 std::to_string(last_ms_) + ")");
            return;
        }
        // Set before the action is looked at, so option and word lines move the time along as
        // well.
        last_ms_ = *t_ms;

        const std::string_view action = next_word(rest);
        if (action.empty()) {
            fail("an action is missing after the time");
            return;
        }
        if (pc::same_without_case(action, "option") || pc::same_without_case(action, "word")) {
            // The same rule as in read_setup_line, but here a late option or word line is refused
            // instead of being taken as the end of the setup.
            if (*t_ms != 0 || events_seen_)
                fail(std::string(action) + " lines come first, at time 0, before every event");
            else if (pc::same_without_case(action, "option"))
                check_option(rest);
            return;
        }
        events_seen_ = true;
        if (pc::same_without_case(action, "type")) {
            // The text is trimmed, so blanks at either end of it are not typed.
            read_text(*t_ms, kTypeGap_ms, trim(rest));
        } else if (pc::same_without_case(action, "rapid")) {
            const std::string_view gap_word = next_word(rest);
            // A gap of 0 is accepted and puts all the characters at the same time; their order
            // then rests on the order in which they were added.
            const auto gap_ms = parse_count(gap_word, kMaxTime_ms);
            if (!gap_ms) {
                fail("rapid needs a gap in milliseconds, not " + quoted(gap_word));
                return;
            }
            read_text(*t_ms, *gap_ms, trim(rest));
        } else if (pc::same_without_case(action, "make") ||
                   pc::same_without_case(action, "break") ||
                   pc::same_without_case(action, "byte")) {
            read_byte(*t_ms, action, rest);
        } else if (pc::same_without_case(action, "key")) {
            const auto key = read_key_name(rest);
            // at_end comes second so that an unknown key name keeps its own message, and nothing
            // is added when extra words follow the name.
            if (key && at_end(rest)) add_key(*t_ms, *key, kKeyDown_ms);
        } else if (pc::same_without_case(action, "hold")) {
            const auto key = read_key_name(rest);
            if (!key) return;
            const std::string_view hold_word = next_word(rest);
            const auto hold_ms = parse_count(hold_word, kMaxTime_ms);
            if (!hold_ms) {
                fail("hold needs a time in milliseconds after the key name, not " +
                     quoted(hold_word));
                return;
            }
            if (at_end(rest)) add_key(*t_ms, *key, *hold_ms);
        } else if (pc::same_without_case(action, "reply")) {
            read_reply(*t_ms, rest);
        } else {
            fail("unknown action " + quoted(action) +
                 " (make, break, byte, key, hold, type, rapid, reply, option or word)");
        }
    }

    // Checks only that the name is known, in exactly this spelling, and that some value follows.
    // Whether the value is acceptable is for apply_setup to say.
    void check_option(std::string_view rest) {
        const std::string_view name = next_word(rest);
        if (std::find(kScriptOptions.begin(), kScriptOptions.end(), name) == kScriptOptions.end())
            fail(
                "option takes one of layout, date, clock, lock-flags, adapter, start-mode, "
                "enhanced or memory-kb, not " +
                quoted(name));
        else if (trim(rest).empty())
            fail("option " + std::string(name) + " needs a value");
    }

    // Reports the extra text itself, so callers only have to stop when it returns false.
    bool at_end(std::string_view rest) {
        const std::string_view extra = trim(rest);
        if (extra.empty()) return true;
        fail("unexpected " + quoted(extra) + " at the end of the line");
        return false;
    }

    // Takes the name off the caller's `rest`, so that hold can go on to read its time from what is
    // left.
    std::optional<pc::KeyCode> read_key_name(std::string_view& rest) {
        const std::string_view name = next_word(rest);
        if (name.empty()) {
            fail("a key name is missing");
            return std::nullopt;
        }
        auto key = pc::find_key(name);
        if (!key) fail("unknown key name " + quoted(name));
        return key;
    }

    // One to six bytes, sent together: make as one key press (it repeats as a whole),
    // break as one release, byte as literal bytes.
    void read_byte(std::int64_t t_ms, std::string_view action, std::string_view rest) {
        pc::KeyBytes bytes;
        // The second half of the condition lets the loop run once on an empty list, so that "make"
        // with no bytes reaches the hex check and is refused there. After the first byte, an empty
        // word ends the loop.
        for (std::string_view hex = next_word(rest); !hex.empty() || bytes.empty();
             hex = next_word(rest)) {
            const auto value = parse_hex_byte(hex);
            if (!value) {
                fail(std::string(action) + " needs bytes as one or two hex digits each, not " +
                     quoted(hex));
                return;
            }
            // Tested before the byte is stored, so the array is never written past its end.
            if (bytes.size == bytes.data.size()) {
                fail(std::string(action) + " takes at most " + std::to_string(bytes.data.size()) +
                     " bytes");
                return;
            }
            bytes.data[bytes.size++] = *value;
        }
        const InputKind kind = pc::same_without_case(action, "make")    ? InputKind::press
                               : pc::same_without_case(action, "break") ? InputKind::release
                                                                        : InputKind::bytes;
        // The bytes form one event: "make E0 48" is a single press of two bytes, not two presses.
        add(t_ms, kind, bytes);
    }

    void read_reply(std::int64_t t_ms, std::string_view rest) {
        const std::string_view how = next_word(rest);
        pc::KeyboardReply reply;
        if (pc::same_without_case(how, "FE")) {
            reply = pc::KeyboardReply::resend;
        } else if (pc::same_without_case(how, "none")) {
            reply = pc::KeyboardReply::none;
        } else {
            fail("reply takes FE or none, not " + quoted(how));
            return;
        }
        const std::string_view count_word = next_word(rest);
        const auto count = parse_count(count_word, kMaxReplyCount);
        if (!count) {
            fail("reply needs a count of commands, not " + quoted(count_word));
            return;
        }
        // The line must be complete before the event is made, so a refused line adds no reply.
        if (!at_end(rest)) return;
        ScriptEvent e;
        e.t_ms = t_ms;
        e.kind = InputKind::replies;
        e.reply = reply;
        e.count = static_cast<int>(*count);
        e.line = line_;
        out_->push_back(e);
    }

    void read_text(std::int64_t t_ms, std::int64_t gap_ms, std::string_view text) {
        // An empty text would also make the size minus one below wrap round.
        if (text.empty()) {
            fail("there is no text to type");
            return;
        }
        const std::vector<char32_t> chars = layout::decode_utf8(text);
        const auto steps = static_cast<std::int64_t>(chars.size() - 1);
        // The last character is pressed at t_ms + steps * gap_ms and released kKeyDown_ms later.
        // With 3 characters from 1000 at a gap of 100, steps is 2 and the last press is at 1200.
        // Dividing the room that is left, rather than multiplying, cannot overflow, and a gap of 0
        // skips the division.
        if (gap_ms > 0 && steps > (kMaxEvent_ms - kKeyDown_ms - t_ms) / gap_ms) {
            fail("the text runs past the largest time");
            return;
        }
        const pc::KeyCode shift = *pc::find_key("LShift");
        const pc::KeyCode altgr = *pc::find_key("RAlt");
        std::int64_t t = t_ms;
        for (char32_t c : chars) {
            const auto stroke = c == U'\t' ? layout::Stroke{kTab} : layout::stroke_for(layout_, c);
            if (!stroke) {
                // The events of the characters before this one are already in the output. Callers
                // must throw them away on a refusal, and each of them here does.
                fail("no key types the character " + quoted(layout::encode_utf8(c)) +
                     (layout_.name.is_us() ? "" : " on the " + layout_.name.text() + " layout"));
                return;
            }
            pc::KeyCode key;
            key.make.data[0] = stroke->scan;
            key.make.size = 1;
            // The release code is the scan code with its top bit set: 0x1E gives 0x9E.
            key.brk.data[0] = static_cast<std::uint8_t>(stroke->scan | 0x80);
            key.brk.size = 1;
            // Shift and AltGr go down before the key and come up after it, at the key's own two
            // times. The order of these calls is what keeps them apart, since events of equal time
            // stay in the order they were added.
            if (stroke->shift) add(t, InputKind::press, shift.make);
            if (stroke->altgr) add(t, InputKind::press, altgr.make);
            add_key(t, key, kKeyDown_ms);
            if (stroke->altgr) add(t + kKeyDown_ms, InputKind::release, altgr.brk);
            if (stroke->shift) add(t + kKeyDown_ms, InputKind::release, shift.brk);
            // When the gap is shorter than kKeyDown_ms, the next key goes down before this one is
            // released.
            t += gap_ms;
        }
    }

    const layout::Tables& layout_;
    // Set only while read() runs; the helpers append through it.
    std::vector<ScriptEvent>* out_ = nullptr;
    std::string error_;
    int line_ = 0;
    std::int64_t last_ms_ = 0;
    bool events_seen_ = false;  // a line of events was read: no more option or word lines
};

// Events given whole by the caller, taken in the order given.
class GivenEvents final : public EventSource {
  public:
    explicit GivenEvents(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

    // The pointer stays good while this source lives, because the list does not change after
    // construction. The events are not sorted, so their order is the caller's affair.
    const ScriptEvent* next() override {
        return next_ < events_.size() ? &events_[next_] : nullptr;
    }
    // Call only after next() has given an event. Going past the end would make held() wrap round.
    void pop() override { ++next_; }
    std::size_t held() const override { return events_.size() - next_; }

  private:
    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
};

// The events of a checked script, read line by line as the run needs them. An event is given
// once no line still to come can have one before it: the lines' times never go back, so that
// is once its time is no later than the latest line read. Only the lines' events not yet due
// are held, ordered by time and then by the order they were read.
class ScriptStream final : public EventSource {
  public:
    ScriptStream(ScriptInput input, const layout::Tables& layout)
        : input_(std::move(input)), reader_(layout) {}

    const ScriptEvent* next() override {
        while (!done_ && (held_.empty() || held_.top().event.t_ms > reader_.last_ms())) read_line();
        return held_.empty() ? nullptr : &held_.top().event;
    }
    // The queue must not be empty, so next() has to have given an event first. The pointer it gave
    // is no longer valid afterwards.
    void pop() override { held_.pop(); }
    std::size_t held() const override { return held_.size(); }
    std::string fault() const override { return fault_; }

  private:
    struct Held {
        ScriptEvent event;
        std::uint64_t order = 0;  // the order it was read in
    };
    // priority_queue puts the greatest element on top, so the comparison is turned round: the
    // later event counts as smaller in rank, and the earliest comes out first. Equal times fall
    // back on the reading order.
    struct Later {
        bool operator()(const Held& a, const Held& b) const {
            return a.event.t_ms != b.event.t_ms ? a.event.t_ms > b.event.t_ms : a.order > b.order;
        }
    };

    void read_line() {
        std::string_view line;
        if (!input_.next_line(line)) {
            done_ = true;
            // next_line returns false both at the end and on a read fault; the fault text tells
            // them apart. After a plain end the held events are still given out.
            if (!input_.fault().empty()) stop(input_.fault());
            return;
        }
        line_events_.clear();
        if (!reader_.read(line, line_events_)) {
            done_ = true;
            // The run checks the script before streaming it, so a line refused here differs from
            // what was checked.
            stop("the script " + input_.name() + " changed during the run: " + reader_.error());
            return;
        }
        // The counter runs on across lines, so events of equal time come out in the same order as
        // from the stable sort in parse_script.
        for (const ScriptEvent& e : line_events_) held_.push({e, order_++});
    }

    // Nothing more is given once the script cannot be read as it was checked.
    void stop(std::string fault) {
        fault_ = std::move(fault);
        // Dropping the held events makes next() return null from here on, and the reason stays in
        // fault() for the run to report.
        held_ = {};
    }

    ScriptInput input_;
    Reader reader_;
    // Kept as a member so that its storage is used again for each line.
    std::vector<ScriptEvent> line_events_;
    std::priority_queue<Held, std::vector<Held>, Later> held_;
    std::uint64_t order_ = 0;
    bool done_ = false;
    std::string fault_;
};

const layout::Tables& us_layout() {
    // Built on first use and kept until the process ends, so readers and streams made by the
    // overloads without a layout can hold a reference to it.
    static const layout::Tables kUs = layout::us_tables(us_scan_char_table());
    return kUs;
}

}  // namespace

ScriptParse parse_script(std::string_view text) {
    return parse_script(text, us_layout());
}

ScriptParse parse_script(std::string_view text, const layout::Tables& layout) {
    ScriptParse result;
    Reader reader(layout);
    std::size_t start = 0;
    // With <=, a text ending in a newline gives one more, empty, line, which makes no events. The
    // last line moves `start` to one past the size, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!reader.read(text.substr(start, end - start), result.events)) {
            // A refused script gives no events at all, not those of the lines before the fault.
            result.events.clear();
            result.error = reader.error();
            return result;
        }
        start = end + 1;
    }
    // A release made by an early line can fall after events of later lines, so the whole list is
    // sorted. It must be stable: a Shift press and its key share one time and rely on the order
    // they were added.
    std::stable_sort(result.events.begin(), result.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.t_ms < b.t_ms; });
    return result;
}

pc::Expected<void> check_script(ScriptInput& input) {
    return check_script(input, us_layout());
}

pc::Expected<void> check_script(ScriptInput& input, const layout::Tables& layout) {
    Reader reader(layout);
    std::vector<ScriptEvent> line_events;
    std::string_view line;
    while (input.next_line(line)) {
        // The events are made only to find faults and are dropped line by line, so a long script
        // does not have to fit in memory as events.
        line_events.clear();
        if (!reader.read(line, line_events))
            return pc::Failure{"script " + pc::printable_path(input.name()) + ": " +
                               reader.error()};
    }
    // The rewind leaves the input at its first line, ready for stream_script. If it fails, the
    // input's own fault text says why.
    if (!input.fault().empty() || !input.rewind()) return pc::Failure{input.fault()};
    return {};
}

ScriptSetup read_setup(std::string_view text) {
    ScriptSetup setup;
    bool events_seen = false;
    std::size_t start = 0;
    // Stops at the first line of events, so the rest of the text is not looked at.
    while (start <= text.size() && !events_seen) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        read_setup_line(text.substr(start, end - start), setup, events_seen);
        start = end + 1;
    }
    return setup;
}

pc::Expected<ScriptSetup> read_setup(ScriptInput& input) {
    ScriptSetup setup;
    bool events_seen = false;
    std::string_view line;
    // Unlike the version for a text, this reads on to the end after the setup part, so a read
    // fault anywhere in the input is found before the rewind.
    while (input.next_line(line))
        if (!events_seen) read_setup_line(line, setup, events_seen);
    if (!input.fault().empty() || !input.rewind()) return pc::Failure{input.fault()};
    return setup;
}

std::unique_ptr<EventSource> given_events(std::vector<ScriptEvent> events) {
    return std::make_unique<GivenEvents>(std::move(events));
}

std::unique_ptr<EventSource> stream_script(ScriptInput input) {
    return stream_script(std::move(input), us_layout());
}

// The source keeps a reference to `layout`, which must outlive it. Reading goes on from where
// `input` stands, so it must have been rewound, as check_script does on success.
std::unique_ptr<EventSource> stream_script(ScriptInput input, const layout::Tables& layout) {
    return std::make_unique<ScriptStream>(std::move(input), layout);
}

}  // namespace headless
