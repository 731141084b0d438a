// The script reader: good scripts become timed keyboard events, faults name their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/headless/script.h"

namespace {

// The events as one line of text: "T kind bytes" joined by " | ".
std::string describe(const std::vector<headless::ScriptEvent>& events) {
    // Gives the events in the order they are stored, without sorting them, so a comparison with
    // the expected text checks the order too.
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += " | ";
        out += std::to_string(e.t_ms);
        switch (e.kind) {
            case headless::InputKind::press:
                out += " press";
                break;
            case headless::InputKind::release:
                out += " release";
                break;
            case headless::InputKind::bytes:
                out += " bytes";
                break;
            case headless::InputKind::replies:
                // Resend is shown by the byte it sends, FE; whatever else a reply holds is shown
                // as none. The count follows, and no bytes are expected after it.
                out += e.reply == pc::KeyboardReply::resend ? " reply FE " : " reply none ";
                out += std::to_string(e.count);
                break;
        }
        for (std::uint8_t b : e.bytes.bytes()) {
            // Just large enough: a blank, two hex digits and the closing zero. A byte never needs
            // more than two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            out += hex;
        }
    }
    return out;
}

// A script and the events it must give, written in the form describe() returns.
struct GoodCase {
    const char* script;
    const char* events;
};

// The times follow a few rules. A key is released 60 ms after its press, type starts a character
// each 1000 ms and rapid after its own gap, so "0 rapid 10 ab" presses at 0 and 10 and releases at
// 60 and 70. A release is the make with 80 added to the code: 1E gives 9E, while an E0 prefix
// stays. Pause has no release of its own, so hold ignores its time. Typed letters take no Shift,
// even capitals; '!' does, with Shift pressed first and released last.
const GoodCase kGoodCases[] = {
    {"", ""},
    {"\n\n# only a comment\n   \n", ""},
    {"0 key A", "0 press 1E | 60 release 9E"},
    {"100 KEY up", "100 press E0 48 | 160 release E0 C8"},
    {"5 key PrintScreen", "5 press E0 2A E0 37 | 65 release E0 B7 E0 AA"},
    {"0 key Pause", "0 bytes E1 1D 45 E1 9D C5"},
    {"0 hold pause 900", "0 bytes E1 1D 45 E1 9D C5"},
    {"0 make 1e", "0 press 1E"},
    {"5 break 9E", "5 release 9E"},
    {"7 byte f", "7 bytes 0F"},
    // Up to six bytes on a line go together: a key's whole make repeats as one.
    {"0 make E0 1d\n9 break e0 9D", "0 press E0 1D | 9 release E0 9D"},
    {"0 byte 1E 2E", "0 bytes 1E 2E"},
    {"0 byte E1 1D 45 E1 9D C5", "0 bytes E1 1D 45 E1 9D C5"},
    // A recording's start makes no events.
    {"# recorded\n0 option layout de:nodeadkeys\n0 word A%23B\n0 word\n0 key A",
     "0 press 1E | 60 release 9E"},
    {"0 hold A 2000", "0 press 1E | 2000 release 9E"},
    {"0 hold A 0", "0 press 1E | 0 release 9E"},
    {"0 type aB", "0 press 1E | 60 release 9E | 1000 press 30 | 1060 release B0"},
    {"0 type !", "0 press 2A | 0 press 02 | 60 release 82 | 60 release AA"},
    {"0 type a b",
     "0 press 1E | 60 release 9E | 1000 press 39 | 1060 release B9 | 2000 press 30 | "
     "2060 release B0"},
    {"0 type   x  # blanks round the text are not typed", "0 press 2D | 60 release AD"},
    {"0 rapid 10 ab", "0 press 1E | 10 press 30 | 60 release 9E | 70 release B0"},
    {"0 rapid 0 aa", "0 press 1E | 0 press 1E | 60 release 9E | 60 release 9E"},
    {"0 reply FE 2", "0 reply FE 2"},
    {"3 reply None 1", "3 reply none 1"},
    {"# start\r\n  10 key A   # comment\r\n\r\n", "10 press 1E | 70 release 9E"},
    {"10\tkey\tA", "10 press 1E | 70 release 9E"},
    // Events at the same time keep the order of their lines.
    {"0 key A\n60 key B", "0 press 1E | 60 release 9E | 60 press 30 | 120 release B0"},
    {"0 byte 01\n0 byte 02\n0 byte 03", "0 bytes 01 | 0 bytes 02 | 0 bytes 03"},
    // A later line may land inside an earlier line's text.
    {"0 type ab\n500 key C",
     "0 press 1E | 60 release 9E | 500 press 2E | 560 release AE | 1000 press 30 | "
     "1060 release B0"},
};

TEST(HeadlessScript, GoodScripts) {
    for (const GoodCase& c : kGoodCases) {
        // Names the script in any failure, as all cases share the lines below.
        SCOPED_TRACE(c.script);
        const auto parsed = headless::parse_script(c.script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(describe(parsed.events), c.events);
    }
}

TEST(HeadlessScript, EventsRememberTheirLine) {
    const auto parsed = headless::parse_script("# first\n0 key A\n\n10 byte 00\n");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // The checks below index three events, so a wrong count must stop the test first.
    ASSERT_EQ(parsed.events.size(), 3u);
    EXPECT_EQ(parsed.events[0].line, 2);
    EXPECT_EQ(parsed.events[1].line, 4);  // the byte at 10 comes before A's break at 60
    EXPECT_EQ(parsed.events[2].line, 2);
}

// A script that must be refused. It is a std::string because one case holds a zero byte, at which
// a plain C string would end.
struct BadCase {
    std::string script;
    const char* error;  // the start of the message: its line, then the fault
};

// The cases fix the bounds of the language: times may stay equal from line to line but not go
// back, a byte is one or two hex digits, and option and word lines come before the others at time
// 0. In the rapid case the start and the gap are each accepted, but the third character would be
// due at 2'999'999'999'997 ms. Bytes that do not print are quoted as \xNN. The last case gives its
// length, 18, so that the zero byte and the text after it are kept.
const BadCase kBadCases[] = {
    {"x key A", "line 1: the time \"x\""},
    {"-5 key A", "line 1: the time \"-5\""},
    {"99999999999999999999 key A", "line 1: the time"},
    {"10 key A\n5 key B", "line 2: the time 5 is less than the line before"},
    {"0 frob", "line 1: unknown action \"frob\""},
    {"0", "line 1: an action is missing"},
    {"0 # comment hides the action", "line 1: an action is missing"},
    {"0 key", "line 1: a key name is missing"},
    {"0 key Foo", "line 1: unknown key name \"Foo\""},
    {"0 key A B", "line 1: unexpected \"B\""},
    {"0 make", "line 1: make needs bytes"},
    {"0 make 100", "line 1: make needs bytes"},
    {"0 break G1", "line 1: break needs bytes"},
    {"0 byte 0x1", "line 1: byte needs bytes"},
    {"0 byte 1E x", "line 1: byte needs bytes as one or two hex digits each, not \"x\""},
    {"0 byte 1 2 3 4 5 6 7", "line 1: byte takes at most 6 bytes"},
    {"5 option date 2026-01-01", "line 1: option lines come first, at time 0"},
    {"0 key A\n0 word JOX", "line 2: word lines come first, at time 0"},
    {"0 option trace t.json", "line 1: option takes one of layout"},
    {"0 option layout", "line 1: option layout needs a value"},
    {"0 hold A", "line 1: hold needs a time"},
    {"0 hold A -5", "line 1: hold needs a time"},
    {"0 hold Nope 10", "line 1: unknown key name"},
    {"0 type", "line 1: there is no text"},
    {"0 type    # nothing but blanks", "line 1: there is no text"},
    {"0 type caf\xC3\xA9", "line 1: no key types the character \"\\xC3\\xA9\""},
    {"0 rapid x ab", "line 1: rapid needs a gap"},
    {"0 rapid 10", "line 1: there is no text"},
    {"0 reply FF 1", "line 1: reply takes FE or none"},
    {"0 reply FE", "line 1: reply needs a count"},
    {"0 reply none x", "line 1: reply needs a count"},
    {"0 reply FE 1 2", "line 1: unexpected"},
    {"999999999999 rapid 999999999999 abc", "line 1: the text runs past the largest time"},
    {"\x01\x02\xFF", "line 1: the time \"\\x01\\x02\\xFF\""},
    {std::string("\n\n0 key A\n\0garbage", 18), "line 4: the time \"\\x00garbage\""},
};

TEST(HeadlessScript, FaultsNameTheirLine) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.script);
        const auto parsed = headless::parse_script(c.script);
        ASSERT_FALSE(parsed.ok());
        // rfind from position 0 matches at the start alone, so the line number must come first;
        // the rest of the message is left open.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
        // One fault refuses the whole script: even where good lines come before it, no events are
        // handed out that a caller could play by mistake.
        EXPECT_TRUE(parsed.events.empty());
    }
}

TEST(HeadlessScript, ARecordingsStartIsReadAsWritten) {
    // Reading ends at the first line that is neither option nor word, here the key, so "later" is
    // not among the words.
    const auto setup = headless::read_setup(
        "# a recording\n0 option layout fr\n0 option clock 17:30:05  # as UTC\n"
        "0 word %C3%89LO\n0 word 50%25%20\n0 word %4\n6000 key A\n0 word later\n");
    // The pairs keep the order of their lines, and the comment after the clock is not part of its
    // value.
    EXPECT_EQ(setup.options, (std::vector<std::pair<std::string, std::string>>{
                                 {"layout", "fr"}, {"clock", "17:30:05"}}));
    // A % with two hex digits is one byte: %C3%89 gives the two bytes of a UTF-8 letter, %25 a
    // percent sign and %20 a blank that survives at the end of a line. The unfinished %4 stays as
    // written.
    EXPECT_EQ(setup.words, (std::vector<std::string>{"\xC3\x89LO", "50% ", "%4"}));
}

TEST(HeadlessScript, LongGarbageGivesAShortMessage) {
    // Each of these bytes takes four characters when quoted as \xAB, so a message quoting them all
    // would run to 400'000 characters.
    const std::string garbage(100'000, '\xAB');
    const auto parsed = headless::parse_script("0 key A\n" + garbage);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error.rfind("line 2:", 0), 0u);
    // The bound shows that the quoted text is cut short, while the line number at the front is
    // kept.
    EXPECT_LT(parsed.error.size(), 300u);
}

}  // namespace
