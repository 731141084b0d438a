// The jox-sim command line: good command lines and the faults they are refused for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/headless/options.h"

namespace {

using Args = std::vector<std::string>;
using headless::Options;

// Argument lists go through parse_options, whose result carries ok(), an error text and the parsed
// options. The defaults are pinned first; then one table pairs accepted command lines with checks
// on the options, and another pairs refused ones with a part of the expected message. The options
// are read only after ok() has been asserted. A last test covers the overload that takes argc and
// argv.
TEST(HeadlessOptions, Defaults) {
    const auto parsed = headless::parse_options(Args{});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const Options& o = parsed.options;
    EXPECT_FALSE(o.script_path);
    EXPECT_EQ(o.until_ms, 900000);
    EXPECT_EQ(o.adapter, pc::AdapterKind::vga);
    // With no --start-mode given, the mode follows from the adapter: 3 here for vga, but 7 for
    // hercules and mono in the table below.
    EXPECT_EQ(o.effective_start_mode(), 3);
    EXPECT_TRUE(o.enhanced);
    EXPECT_EQ(o.lock_flags, 0x20);
    EXPECT_EQ(o.start_calendar_s(), 1767261600);  // 2026-01-01 10:00:00 UTC
    EXPECT_EQ(o.memory_kb, 512u);
    EXPECT_FALSE(o.program_path);
    EXPECT_FALSE(o.trace_path);
    EXPECT_TRUE(o.trace_only.empty());
    EXPECT_FALSE(o.screen);
    EXPECT_TRUE(o.shots.empty());
    EXPECT_FALSE(o.wav_path);
    EXPECT_FALSE(o.help);
    EXPECT_TRUE(o.words.empty());
}

// The check runs only on a successful parse and looks at the options its arguments affect, not at
// every field.
struct GoodCase {
    Args args;
    std::function<void(const Options&)> check;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<GoodCase>& good_cases() {
    static const std::vector<GoodCase> cases = {
        {{"--script", "keys.txt", "--until", "5000"},
         [](const Options& o) {
             // Comparing the optional directly also fails when it is empty, so no separate
             // presence check is needed.
             EXPECT_EQ(o.script_path, "keys.txt");
             EXPECT_EQ(o.until_ms, 5000);
         }},
        {{"--script=-", "--until=0"},
         [](const Options& o) {
             // A value may be joined to its option with "=". The lone "-" is stored as given, and
             // 0 is a valid time limit.
             EXPECT_EQ(o.script_path, "-");
             EXPECT_EQ(o.until_ms, 0);
         }},
        {{"--adapter", "hercules"},
         [](const Options& o) {
             EXPECT_EQ(o.adapter, pc::AdapterKind::hercules);
             EXPECT_EQ(o.effective_start_mode(), 7);
         }},
        {{"--adapter", "hercules-nodriver"},
         [](const Options& o) { EXPECT_EQ(o.effective_start_mode(), 7); }},
        {{"--adapter", "MONO"},
         [](const Options& o) {
             // Adapter names are matched without regard to case.
             EXPECT_EQ(o.adapter, pc::AdapterKind::mono);
             EXPECT_EQ(o.effective_start_mode(), 7);
         }},
        {{"--adapter", "cga", "--start-mode", "1"},
         [](const Options& o) {
             EXPECT_EQ(o.adapter, pc::AdapterKind::cga);
             // An explicit start mode replaces the one the adapter would imply, provided the
             // adapter has it.
             EXPECT_EQ(o.effective_start_mode(), 1);
         }},
        {{"--adapter", "none"},
         [](const Options& o) {
             EXPECT_EQ(o.adapter, pc::AdapterKind::none);
             // With no adapter the default is still 3, and 7 is accepted too, while the refused
             // table shows mode 20 turned down.
             EXPECT_EQ(o.effective_start_mode(), 3);
         }},
        {{"--adapter", "none", "--start-mode", "7"},
         [](const Options& o) { EXPECT_EQ(o.effective_start_mode(), 7); }},
        {{"--enhanced", "0", "--lock-flags", "7f"},
         [](const Options& o) {
             EXPECT_FALSE(o.enhanced);
             // Lock flags are read as hexadecimal without a prefix, so "7f" is 0x7F. The value
             // must fit one byte: "100" would be 256 and is refused below.
             EXPECT_EQ(o.lock_flags, 0x7F);
         }},
        {{"--lock-flags", "0"}, [](const Options& o) { EXPECT_EQ(o.lock_flags, 0); }},
        {{"--date", "2000-02-29", "--clock", "23:59:59"},
         [](const Options& o) { EXPECT_EQ(o.start_calendar_s(), 951868799); }},
        {{"--date", "1980-01-01", "--clock", "00:00:00"},
         [](const Options& o) { EXPECT_EQ(o.start_calendar_s(), 315532800); }},
        {{"--memory-kb", "64"}, [](const Options& o) { EXPECT_EQ(o.memory_kb, 64u); }},
        {{"--program-path", "C:\\JOX\\JOX.EXE"},
         [](const Options& o) { EXPECT_EQ(o.program_path, "C:\\JOX\\JOX.EXE"); }},
        {{"--trace", "out.jsonl", "--trace-only", "out,irq,exit"},
         [](const Options& o) {
             EXPECT_EQ(o.trace_path, "out.jsonl");
             // The kinds are kept as a set, so the order on the command line is not preserved.
             EXPECT_EQ(o.trace_only, (std::set<std::string, std::less<>>{"exit", "irq", "out"}));
         }},
        {{"--screen", "end.PNG", "--wav", "s.wav"},
         [](const Options& o) {
             // ASSERT leaves only this lambda, which is enough to keep the lines below from
             // reading an empty optional.
             ASSERT_TRUE(o.screen);
             EXPECT_EQ(o.screen->path, "end.PNG");
             // The format comes from the extension in either case, while the path keeps its
             // spelling.
             EXPECT_EQ(o.screen->format, headless::DisplayFormat::png);
             EXPECT_EQ(o.wav_path, "s.wav");
         }},
        // Shots are kept in time order, equal times in the order given.
        {{"--shot", "3000:b.txt", "--shot", "1000:a.png", "--shot", "3000:c.png"},
         [](const Options& o) {
             ASSERT_EQ(o.shots.size(), 3u);
             EXPECT_EQ(o.shots[0].t_ms, 1000);
             EXPECT_EQ(o.shots[0].file.path, "a.png");
             // "b.txt" and "c.png" share 3000 ms, so a sort that is not stable could swap them and
             // fail here.
             EXPECT_EQ(o.shots[1].file.path, "b.txt");
             EXPECT_EQ(o.shots[1].file.format, headless::DisplayFormat::txt);
             EXPECT_EQ(o.shots[2].file.path, "c.png");
         }},
        {{"--shot", "10:dir:with:colons/x.txt"},
         [](const Options& o) {
             ASSERT_EQ(o.shots.size(), 1u);
             // Only the first colon separates the time from the path; later ones belong to the
             // file name.
             EXPECT_EQ(o.shots[0].file.path, "dir:with:colons/x.txt");
         }},
        {{"--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
        {{"--raw-words", "X"},
         [](const Options& o) {
             EXPECT_TRUE(o.raw_words);
             // The option takes no value, so "X" is the program's first word and not an argument
             // of --raw-words.
             EXPECT_EQ(o.words, (Args{"X"}));
         }},
        // The program's words: after "--", or from the first word that is no option.
        {{"--until", "10", "--", "--until", "x"},
         [](const Options& o) {
             EXPECT_EQ(o.until_ms, 10);
             // The "--" itself is dropped, and the second --until is a plain word, so the limit
             // stays 10.
             EXPECT_EQ(o.words, (Args{"--until", "x"}));
         }},
        {{"?", "--until", "5"},
         [](const Options& o) {
             // "?" has already ended the options, so the 5 after it is never read as a limit and
             // the default remains.
             EXPECT_EQ(o.until_ms, 900000);
             EXPECT_EQ(o.words, (Args{"?", "--until", "5"}));
         }},
        {{"VENRA!", "NS", "4", "G-", "L+", "extra"},
         [](const Options& o) { EXPECT_EQ(o.words.size(), 6u); }},
        {{"-", "-x", ""},
         [](const Options& o) {
             // A lone "-" counts as a word and ends the options, which lets "-x" through unparsed.
             // The empty word is kept as well, not skipped.
             EXPECT_EQ(o.words, (Args{"-", "-x", ""}));
         }},
        {{"--", std::string("\xFF\x01 word", 7)},
         [](const Options& o) {
             ASSERT_EQ(o.words.size(), 1u);
             // Bytes 0xFF and 0x01, a space and "word" make 7, so bytes outside printable ASCII
             // are neither dropped nor expanded in the words.
             EXPECT_EQ(o.words[0].size(), 7u);
         }},
    };
    return cases;
}

TEST(HeadlessOptions, GoodCommandLines) {
    for (const GoodCase& c : good_cases()) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // The joined command line is attached to failures, since the loop would otherwise not show
        // which case failed.
        SCOPED_TRACE(line);
        const auto parsed = headless::parse_options(c.args);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        // A failed ASSERT inside the check ends that check alone and the loop goes on, whereas the
        // one above ends the whole test.
        c.check(parsed.options);
    }
}

struct BadCase {
    Args args;
    const char* error;  // a part of the message that names the fault
};

// Many rows sit just past a limit that the accepted table meets: 1979-12-31 against 1980-01-01,
// 24:00:00 against 23:59:59, and 29 February in 2025 against 2000. The mode rows show that
// validity depends on the adapter. The last row expects unprintable bytes to be escaped in the
// message.
const std::vector<BadCase>& bad_cases() {
    static const std::vector<BadCase> cases = {
        {{"--frob"}, "unknown option \"--frob\""},
        {{"--help=yes"}, "--help takes no value"},
        {{"--raw-words=1"}, "--raw-words takes no value"},
        {{"--until"}, "--until needs a value"},
        {{"--until", "-1"}, "--until: \"-1\""},
        {{"--until", "10s"}, "--until: \"10s\""},
        {{"--until", "99999999999999999999"}, "--until:"},
        {{"--script="}, "--script:"},
        {{"--adapter", "svga"}, "--adapter: \"svga\""},
        {{"--start-mode", "8"}, "the vga adapter has no mode 8"},
        {{"--adapter", "cga", "--start-mode", "13"}, "the cga adapter has no mode 13"},
        {{"--adapter", "none", "--start-mode", "20"}, "the none adapter has no mode 20"},
        {{"--adapter", "hercules", "--start-mode", "3"}, "the hercules adapter has no mode 3"},
        {{"--adapter", "mono", "--start-mode", "8"}, "the mono adapter has no mode 8"},
        {{"--start-mode", "x"}, "--start-mode: \"x\""},
        {{"--enhanced", "2"}, "--enhanced: \"2\""},
        {{"--enhanced", "yes"}, "--enhanced:"},
        {{"--lock-flags", "100"}, "--lock-flags: \"100\""},
        {{"--lock-flags", "0x20"}, "--lock-flags:"},
        {{"--lock-flags", ""}, "--lock-flags:"},
        {{"--date", "2026-13-01"}, "--date:"},
        {{"--date", "2025-02-29"}, "--date:"},
        {{"--date", "1979-12-31"}, "--date:"},
        {{"--date", "2026-1-1"}, "--date:"},
        {{"--date", "2026-01-01x"}, "--date:"},
        {{"--clock", "24:00:00"}, "--clock:"},
        {{"--clock", "10:60:00"}, "--clock:"},
        {{"--clock", "10:00"}, "--clock:"},
        {{"--memory-kb", "lots"}, "--memory-kb:"},
        {{"--memory-kb", "99999999999"}, "--memory-kb:"},
        {{"--trace-only", "out,bogus"}, "unknown trace kind \"bogus\""},
        {{"--trace-only", "out,,irq"}, "--trace-only:"},
        {{"--trace-only", ""}, "--trace-only:"},
        {{"--screen", "end.bmp"}, "--screen: \"end.bmp\""},
        {{"--screen", ".png"}, "--screen:"},
        {{"--shot", "end.png"}, "--shot:"},
        {{"--shot", "x:end.png"}, "--shot:"},
        {{"--shot", "100:end.gif"}, "--shot:"},
        {{"--wav", ""}, "--wav:"},
        {{std::string("--\xFF\x01", 4)}, "unknown option \"--\\xFF\\x01\""},
    };
    return cases;
}

TEST(HeadlessOptions, BadCommandLinesNameTheFault) {
    for (const BadCase& c : bad_cases()) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const auto parsed = headless::parse_options(c.args);
        ASSERT_FALSE(parsed.ok());
        // A substring match leaves the rest of the wording free to change; the full message is
        // printed on failure.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

TEST(HeadlessOptions, ArgvFormSkipsWordZero) {
    // If "jox-sim" were not skipped, it would count as the first word that is no option: all four
    // strings would become words and the limit would stay at 900000.
    const char* argv[] = {"jox-sim", "--until", "7", "JOX!"};
    const auto parsed = headless::parse_options(4, argv);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.until_ms, 7);
    EXPECT_EQ(parsed.options.words, (Args{"JOX!"}));
}

}  // namespace
