// The desktop host's rules that need no display: time keeping, picture layout, settings,
// the message kept for standard error, the one-per-display lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/desktop/graphics_message.h"
#include "host/desktop/instance_lock.h"
#include "host/desktop/layout.h"
#include "host/desktop/settings.h"
#include "host/desktop/timing_file.h"
#include "host/desktop/video_choice.h"
#include "host/live/pacer.h"
#include "pc/clock.h"
#include "start/program.h"
#include "support/test_machine.h"

namespace {

using pc::kTick_ns;

// Times come in pairs, virtual first and real second, both in nanoseconds. Pacing starts with
// virtual 0 at real 1,000, so being behind means that real time has moved further from 1,000 than
// virtual time from 0.
TEST(DesktopPacer, JumpsOnlyWhenMoreThanATickBehind) {
    live::Pacer p(0, 1'000);
    p.start_pacing(0, 1'000);
    // Exactly one tick behind is still tolerated; the limit itself does not cause a jump.
    EXPECT_FALSE(p.jump_target(0, 1'000 + pc::kTick_ns).has_value());
    // One nanosecond more does. The result is the virtual time that matches the present moment,
    // not the distance to skip: 1,000 + tick + 1 real is tick + 1 virtual.
    auto j = p.jump_target(0, 1'000 + pc::kTick_ns + 1);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(*j, pc::kTick_ns + 1);
    EXPECT_FALSE(p.jump_target(5 * pc::kTick_ns, 1'000).has_value());  // ahead: never jumps
}

TEST(DesktopPacer, ResyncHandsPacingBackWithoutAJumpOrAStall) {
    live::Pacer p(0, 0);
    p.start_pacing(0, 0);
    // Sound paced virtual time by the sound card, which ran 30 ms ahead of the system clock.
    const std::int64_t v = 1'030'000'000;
    const std::int64_t r = 1'000'000'000;
    // With both clocks starting at 0 the lead is the plain difference, 1,030,000,000 -
    // 1,000,000,000.
    EXPECT_EQ(p.lead_ns(v, r), 30'000'000);  // unsynced: the host would stall 30 ms
    // Makes this pair the new starting point, so the 30 ms are forgotten and not waited out.
    p.resync(v, r);
    EXPECT_EQ(p.lead_ns(v, r), 0);
    // Later times are measured from the new pair: one tick further in virtual time falls due one
    // tick further in real time.
    EXPECT_EQ(p.due_ns(v + pc::kTick_ns), r + pc::kTick_ns);
    EXPECT_FALSE(p.jump_target(v, r + pc::kTick_ns).has_value());
}

TEST(DesktopLayout, EveryOutputGetsACentredFourByThreePicture) {
    struct Case {
        int w, h;
        desktop::Rect r;
    };
    // The largest 4:3 picture that fits is taken, and the rest is split evenly. For 1280x1024 the
    // full width needs 1280 * 3 / 4 = 960 lines, leaving 64, so the top is at 32. For 1920x1080
    // the height allows 1080 * 4 / 3 = 1440 columns, leaving 480, so the left is at 240. A width
    // of zero gives an empty rectangle.
    const Case cases[] = {
        {1280, 1024, {0, 32, 1280, 960}},    // taller than 4:3: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}},  // wider: bars left and right
        {640, 480, {0, 0, 640, 480}},
        {0, 480, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::fit_four_by_three(c.w, c.h), c.r) << c.w << "x" << c.h;
    }
}

// Blanks around the number are dropped, but the rest has to be digits to the end. "1e2" and "50%"
// must not be taken as 1 and 50, and a number too long for an int has to fail rather than wrap
// into the range.
TEST(DesktopSettings, PercentAcceptsOnlyWholeNumbersFromZeroToHundred) {
    EXPECT_EQ(desktop::parse_percent("0"), 0);
    EXPECT_EQ(desktop::parse_percent(" 100 "), 100);
    EXPECT_EQ(desktop::parse_percent("42"), 42);
    for (const char* bad : {"", "101", "-1", "50%", "abc", "1e2", "0x10", "99999999999"}) {
        EXPECT_FALSE(desktop::parse_percent(bad).has_value()) << bad;
    }
}

// One bad value must not stop the reading: all three variables are looked at and each yields its
// own message.
TEST(DesktopSettings, BadValuesAreNamedAndTheDefaultsKept) {
    std::map<std::string, std::string> env = {
        {"JOX_VOLUME", "loud"}, {"JOX_WINDOW", "yes"}, {"JOX_SCROLL_LOCK_KEY", "Nokey"}};
    std::vector<std::string> messages;
    // count is asked first because env[n] would insert an empty entry for an unknown name, and the
    // reader would then see it as set on the next lookup.
    const auto s = desktop::read_settings(
        [&](const char* n) { return env.count(n) ? env[n].c_str() : nullptr; }, messages);
    EXPECT_EQ(s.volume_percent, desktop::kDefaultVolumePercent);
    EXPECT_FALSE(s.windowed);
    EXPECT_FALSE(s.scroll_lock_key.has_value());
    // Has to hold before messages are picked by index. The checks below also fix their order:
    // volume first, the key name last.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("JOX_VOLUME"), std::string::npos);
    EXPECT_NE(messages[2].find("Nokey"), std::string::npos);
}

// A key name from the environment is shown in a message on the terminal: bytes that could
// steer it (escapes, bells) are written out, and a long name is cut.
TEST(DesktopSettings, AnUnknownKeyNameIsQuotedAsPlainText) {
    // Bytes are written one by one, so an accented letter in UTF-8 becomes two escapes, \xC3\xA9.
    // The backslash is escaped as well; otherwise a name that really contains the characters \x1B
    // would look the same as one with an escape byte. Of 100 letters, 40 are kept and followed by
    // dots.
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"\x1b[2J\a", "\"\\x1B[2J\\x07\""},
        {"F\xc3\xa9", "\"F\\xC3\\xA9\""},
        {"back\\slash", "\"back\\x5Cslash\""},
        {std::string(100, 'k'), "\"" + std::string(40, 'k') + "...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> messages;
        desktop::read_settings(
            [&](const char* n) {
                // The other variables are reported as unset, so the single message must be about
                // the key. The view makes this a comparison of text; two plain pointers would be
                // compared by address.
                return std::string_view(n) == "JOX_SCROLL_LOCK_KEY" ? c.value.c_str() : nullptr;
            },
            messages);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.shown), std::string::npos) << messages[0];
        // Checks the whole message and not just the quoted name. Bytes from 0x80 up fail whether
        // char is signed (they are negative) or not (they are above 0x7E).
        for (const char ch : messages[0])
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << static_cast<int>(ch);
    }
}

TEST(DesktopSettings, GoodValuesAreTaken) {
    // The lowest volume is a proper value and must not be taken for "not given". The key name is
    // accepted in small letters.
    std::map<std::string, std::string> env = {
        {"JOX_VOLUME", "0"}, {"JOX_WINDOW", "1"}, {"JOX_SCROLL_LOCK_KEY", "pause"}};
    std::vector<std::string> messages;
    const auto s = desktop::read_settings(
        [&](const char* n) { return env.count(n) ? env[n].c_str() : nullptr; }, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.volume_percent, 0);
    EXPECT_TRUE(s.windowed);
    ASSERT_TRUE(s.scroll_lock_key.has_value());
    // On PC keyboards the make sequence of Pause starts with the prefix E1, so the first byte
    // shows that the right key was looked up.
    EXPECT_EQ(s.scroll_lock_key->make.bytes()[0], 0xE1);
}

// The rule is switched off by "no" or "0", with blanks and case ignored. Text that is not
// understood, such as "off" or "nope", leaves it on, but a message says so. Unset and empty values
// are silent.
TEST(DesktopSettings, TheKwinRuleIsOnUnlessANoSaysOtherwise) {
    const struct {
        std::optional<std::string> value;
        bool on;
        bool said;
    } cases[] = {
        {std::nullopt, true, false}, {"", true, false},   {"no", false, false},
        {" NO ", false, false},      {"0", false, false}, {"yes", true, false},
        {"1", true, false},          {"off", true, true}, {"nope", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        std::vector<std::string> messages;
        const auto s = desktop::read_settings(
            [&](const char* n) -> const char* {
                // An unset value must arrive as null and an empty one as "", so the optional is
                // checked before its text is used.
                return std::string_view(n) == "JOX_KWIN_RULE" && c.value ? c.value->c_str()
                                                                         : nullptr;
            },
            messages);
        EXPECT_EQ(s.kwin_rule, c.on);
        // Also checks for silence: an accepted value has to leave the list empty, which a test of
        // the message text alone would miss.
        ASSERT_EQ(messages.size(), c.said ? 1u : 0u);
        if (c.said) {
            EXPECT_NE(messages[0].find("JOX_KWIN_RULE"), std::string::npos);
        }
    }
}

TEST(DesktopSettings, InstalledFontsOnlyWhenNoneLieBesideTheProgram) {
    auto only = [](std::string present) {
        return [present](const std::string& p) { return p == present; };
    };
    // A build tree: fonts beside the program, no JOX given.
    EXPECT_FALSE(
        desktop::default_font_dir("/opt/x/bin", "../share/jox", only("/opt/x/bin/ROMAN.FON")));
    // Installed: the share directory.
    EXPECT_EQ(desktop::default_font_dir("/opt/x/bin", "../share/jox",
                                        only("/opt/x/bin/../share/jox/ROMAN.FON")),
              "/opt/x/bin/../share/jox");
    // Neither: the program's own search takes over.
    EXPECT_FALSE(desktop::default_font_dir("/opt/x/bin", "../share/jox", only("")));
}

// Events are fed straight into the listener, in the order in which a running program would send
// them.
TEST(DesktopGraphicsMessage, KeepsTheLastPageUntilAModeSet) {
    desktop::GraphicsMessage m;
    m.trace().emit(1, "text", {{"s", "old"}});
    // A mode set that succeeded drops the text gathered before it, so a message from text mode is
    // not reported later as the last one.
    m.trace().emit(2, "mode", {{"mode", 18}, {"ok", true}});
    EXPECT_EQ(m.last_text(), "");
    m.trace().emit(3, "text", {{"s", "Error: Can't set font"}});
    EXPECT_EQ(m.last_text(), "Error: Can't set font");
    // A page cleared after its key wait is still the last message.
    m.trace().emit(4, "clear");
    EXPECT_EQ(m.last_text(), "Error: Can't set font");
    m.trace().emit(5, "clear");
    EXPECT_EQ(m.last_text(), "Error: Can't set font");
    // The clears kept the old page, but the first text after them begins a new one. It replaces
    // the error instead of being added to it.
    m.trace().emit(6, "text", {{"s", "next"}});
    EXPECT_EQ(m.last_text(), "next");
}

TEST(DesktopGraphicsMessage, TheEndLineSaysWhyAndForFontsWhereTheyWereLookedFor) {
    // Each row is a recorded run: its events go in, and the single line for standard error is
    // checked by the parts it must and must not contain.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> events;  // kind, text or pattern
        std::vector<std::string> wanted;                          // parts of the line
        std::vector<std::string> unwanted;
    };
    // A question to the user and not the reason for the end. It comes before the failure text,
    // with a clear between them, and none of it may appear in the line.
    const std::string prompt =
        "  JOX! v2.2\n\n  Unable to locate the font files (*.FON)\n  Enter full path where "
        ".FON files are located -\n  Path: ";
    // The title with its version and the request for a key surround the real message. The line
    // should keep just the middle part.
    const std::string failure =
        "  JOX! v2.2\n\n  Error: can't register fonts.  Aborting!\n\n  Press any key. ";
    // Folders are taken from the patterns that found nothing: "C:\opt\jox\bin\*.FON" is shown as
    // /opt/jox/bin, and a bare "*.FON" as the home folder passed to end_line. "*.FON\*.FON", from
    // Enter on an empty line, adds no folder. Where 13 fonts were registered the hint about fonts
    // stays away. A run without any text gives no line.
    const Case cases[] = {
        {"fonts",
         {{"register", "C:\\opt\\jox\\bin\\*.FON"},
          {"register", "*.FON"},
          {"clear", ""},
          {"text", prompt},
          {"text", "C:\\home\\ann\\fonts"},
          {"clear", ""},
          {"register", "C:\\home\\ann\\fonts\\*.FON"},
          {"clear", ""},
          {"text", failure},
          {"clear", ""}},
         {"jox: Error: can't register fonts.  Aborting! No fonts (*.FON) in /opt/jox/bin, "
          "/home/ann, /home/ann/fonts;",
          "ROMAN.FON", "JOX and PATH", "JOX=/path/to/fonts"},
         {"Press any key", "v2.2", "Path:", "\n"}},
        {"Enter on the empty line",
         {{"register", "*.FON"}, {"register", "*.FON\\*.FON"}, {"text", failure}},
         {"jox: Error: can't register fonts.  Aborting! No fonts (*.FON) in /home/ann;"},
         {"*.FON,", "/home/ann/*.FON"}},
        {"no graphics mode",
         {{"register", "C:\\opt\\jox\\*.FON#13"},
          {"mode", ""},
          {"text", "\n\n Unable to set an appropriate video mode."},
          {"text", "\n This software requires a graphics display system to operate."}},
         {"jox: Unable to set an appropriate video mode. This software requires a graphics "
          "display system to operate."},
         {"fonts", "JOX="}},
        {"no message", {{"register", "x\\*.FON#13"}, {"mode", ""}}, {}, {"jox"}},
    };
    for (const auto& c : cases) {
        desktop::GraphicsMessage m;
        for (const auto& [kind, value] : c.events) {
            const std::string_view ev = kind;
            if (ev == "register") {
                // "PATTERN#N": N fonts registered; no count: none.
                const auto hash = value.find('#');
                // Without a '#' the position is npos, and substr then returns the whole value, so
                // the pattern needs no separate case.
                const std::string pattern = value.substr(0, hash);
                const int count = hash == std::string::npos ? 0 : std::stoi(value.substr(hash + 1));
                m.trace().emit(0, "register", {{"pattern", pattern}, {"count", count}});
            } else if (ev == "text") {
                m.trace().emit(0, "text", {{"s", value}});
            } else {
                // Covers "clear" and "mode", sent without fields. These mode events therefore lack
                // the ok flag that goes with a successful one in the other tests.
                m.trace().emit(0, ev);
            }
        }
        const std::string line = m.end_line("/home/ann");
        // An empty list means that no line at all is expected. The loop over wanted parts would
        // pass without checking anything in that case.
        if (c.wanted.empty()) {
            EXPECT_EQ(line, "") << c.name;
        }
        for (const auto& part : c.wanted) {
            EXPECT_NE(line.find(part), std::string::npos) << c.name << ": " << line;
        }
        for (const auto& part : c.unwanted) {
            EXPECT_EQ(line.find(part), std::string::npos) << c.name << ": " << line;
        }
    }
}

// A ROMAN.FON the reader refuses, beside a good Helv that the program goes on with: jox
// names the refused file and the reader's reason, and the good file not at all.
TEST(DesktopGraphicsMessage, AFontFileFoundButRefusedIsNamedWithTheReason) {
    namespace fs = std::filesystem;
    const fs::path fonts = JOX_BUILD_DIR;
    std::ifstream roman_in(fonts / "ROMAN.FON", std::ios::binary);
    // This iterator reads raw bytes; a formatted read would skip those that look like blanks. The
    // extra parentheses keep the line from being parsed as a function declaration.
    const std::string roman((std::istreambuf_iterator<char>(roman_in)), {});
    // A font file that could not be opened reads as empty, and then the shortened and lengthened
    // copies would not test what they claim to.
    ASSERT_GT(roman.size(), 1000u);
    // The three rows fail at different points: half of a good file, a good file followed by 5 MiB
    // of zeros, and the two letters that open a DOS program with nothing after them, not even the
    // field that holds the new header's offset.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut short", roman.substr(0, roman.size() / 2), "past the end"},
        {"too large", roman + std::string(5 << 20, '\0'), "larger than a font file can be"},
        {"no font", "MZ", "new header offset lies past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkdtemp writes the chosen name over the X's, so it needs a writable array, filled anew
        // on each round.
        char name[] = "/tmp/jox-test-XXXXXX";
        const fs::path dir = ::mkdtemp(name);
        std::ofstream(dir / "ROMAN.FON", std::ios::binary) << c.bytes;
        fs::copy_file(fonts / "HELVB.FON", dir / "HELVB.FON");

        pc::MachineConfig config;
        // JOX leads the program to this folder, where it meets the bad file and the good one
        // together.
        config.environment = {"JOX=" + dir.string()};
        test::TestMachine tm(std::move(config), 8'000);
        desktop::GraphicsMessage message;
        // The machine is handed a plain pointer. message is declared after tm and so destroyed
        // before it, which is why the trace is taken back as soon as the run ends.
        tm.machine().set_trace(&message.trace());
        const std::vector<std::string> words = {"C:\\JOX\\JOX.EXE", "NS"};
        (void)tm.run([&] { (void)program_main(words); });
        tm.machine().set_trace(nullptr);

        const auto lines = message.refused_font_lines();
        // One line for two font files: the good HELVB.FON must not be mentioned.
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 tests for the beginning of the string, so the program's name and
        // the file's real path have to come first.
        EXPECT_EQ(lines[0].rfind("jox: the font file " + (dir / "ROMAN.FON").string(), 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        fs::remove_all(dir);
    }
}

TEST(DesktopGraphicsMessage, ThroughTheTrace) {
    desktop::GraphicsMessage m;
    m.trace().emit(0, "mode", {{"mode", 18}, {"ok", true}});
    // Leading newlines and blanks are dropped and the quotes stay as they are. Byte 1 is a smiling
    // face in the PC character set, so it comes out as the UTF-8 for that sign.
    m.trace().emit(1, "text", {{"s", "\n\n A \"quoted\"\x01 line"}});
    m.trace().emit(2, "line", {{"x1", 0}});  // not listened to
    EXPECT_EQ(m.last_text(), "A \"quoted\"\xE2\x98\xBA line");
}

TEST(DesktopInstanceLock, ASecondTakerIsRefusedUntilTheFirstLets) {
    // The process number makes the display name unique, so test runs side by side do not refuse
    // each other the lock.
    const std::string display = ":test-" + std::to_string(getpid());
    auto first = desktop::InstanceLock::take(display);
    ASSERT_NE(first.lock, nullptr);
    EXPECT_FALSE(first.held_elsewhere);
    // flock locks belong to the open file, so a second open in this process is refused too.
    const auto second = desktop::InstanceLock::take(display);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.held_elsewhere);
    // Destroying the lock object is what releases it. There is no separate unlock call, so whoever
    // holds the lock must keep the object alive for as long as it is needed.
    first.lock.reset();
    const auto third = desktop::InstanceLock::take(display);
    EXPECT_NE(third.lock, nullptr);
    // The colon and the slashes become underscores while dots stay. Without slashes the ".."
    // cannot lead out of the lock folder, and the result is a single file name.
    EXPECT_EQ(desktop::InstanceLock::file_name(":0/../x"), "jox-_0_.._x.lock");
}

TEST(DesktopOwnAnswer, OnlyALoneHelpOrVersionWordIsAnsweredBeforeTheProgram) {
    // If there is no answer, the empty text makes the searches below fail one by one, where
    // reading an empty optional would be undefined.
    const std::string usage = desktop::own_answer({"--help"}, "2.2").value_or("");
    // Comparing an optional with a string is true only if it holds a value, so this also shows
    // that "-h" is answered at all.
    EXPECT_EQ(desktop::own_answer({"-h"}, "2.2"), usage);
    // The words, the environment, how to leave, where the manual is.
    for (const char* part :
         {"NOSOUND", "G-", "L+", "'?'", "JOX=", "JOX_SCROLL_LOCK_KEY", "JOX_VOLUME", "JOX_WINDOW",
          "JOX_VIDEO", "Ctrl", "Scroll Lock", "man 6 jox"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(desktop::own_answer({"--version"}, "2.2"), "jox 2.2\n");
    // Anything else is for the program: a name is still any first word.
    const std::vector<std::vector<std::string>> theirs = {
        {},           {"VENRA!"}, {"--help", "NS"}, {"NS", "--help"}, {"--HELP"}, {"-H"},
        {"--versio"}, {"?"},      {"help"}};
    // The match is exact, down to the case, and needs the word to stand alone: "--help" next to
    // "NS" goes to the program in either order.
    for (const auto& words : theirs) {
        EXPECT_FALSE(desktop::own_answer(words, "2.2").has_value())
            << (words.empty() ? "(none)" : words[0]);
    }
}

// Before start_pacing the pacer holds nothing back and skips nothing. The first call ties a
// virtual time to a real one, and from then on both directions are measured from that pair.
TEST(DesktopPacer, RunsAheadUntilTheFirstThingShownThenPacesFromThere) {
    live::Pacer p(0, 0);
    // The calibration's two virtual seconds, done in 5 ms of real time: no wait, no jump.
    const std::int64_t v = 2'033'000'000;
    EXPECT_TRUE(p.running_ahead());
    EXPECT_FALSE(p.wait_target(v, 5'000'000).has_value());
    // Ten ticks behind would be far over the limit once pacing has begun, but here it is ignored.
    EXPECT_FALSE(p.jump_target(0, 10 * pc::kTick_ns).has_value());
    // The first cleared screen: that virtual time is now.
    p.start_pacing(v, 5'000'000);
    EXPECT_FALSE(p.running_ahead());
    EXPECT_EQ(p.lead_ns(v, 5'000'000), 0);
    // One tick ahead of the starting pair, so the wait ends one tick after real 5,000,000. The
    // result is a point in real time, not a duration.
    EXPECT_EQ(p.wait_target(v + pc::kTick_ns, 5'000'000), 5'000'000 + pc::kTick_ns);
    // One tick and 1 ns behind, just over the limit, so the target is the starting virtual time
    // plus that distance.
    EXPECT_EQ(p.jump_target(v, 5'000'001 + pc::kTick_ns), v + pc::kTick_ns + 1);
    // Later shows change nothing.
    p.start_pacing(v + 7 * pc::kTick_ns, 5'000'000);
    EXPECT_EQ(p.lead_ns(v, 5'000'000), 0);
}

}  // namespace

TEST(DesktopVideo, TheDriverFollowsTheDisplaysFoundAndTheOverride) {
    using desktop::VideoChoice;
    using desktop::VideoDriver;
    struct Case {
        VideoChoice choice;
        bool x11, wayland;
        const char* desktops;
        bool console;
        VideoDriver want;
    };
    // An explicit choice wins over the desktop's name. The name matters when both displays are
    // found, and GNOME has to be a whole entry of the list: "GNOME-Flashback:Unity" does not
    // count. The console is used when neither display is there, and without it too the answer is
    // none.
    const Case cases[] = {
        {VideoChoice::automatic, true, false, "", false, VideoDriver::x11},
        {VideoChoice::automatic, false, true, "GNOME", false, VideoDriver::wayland},
        // Both: XWayland on GNOME (its grant needs no dialog), native elsewhere.
        {VideoChoice::automatic, true, true, "GNOME", false, VideoDriver::x11},
        {VideoChoice::automatic, true, true, "ubuntu:GNOME", false, VideoDriver::x11},
        {VideoChoice::automatic, true, true, "sway", false, VideoDriver::wayland},
        {VideoChoice::automatic, true, true, "GNOME-Flashback:Unity", false, VideoDriver::wayland},
        {VideoChoice::automatic, true, true, "", false, VideoDriver::wayland},
        {VideoChoice::automatic, false, false, "", true, VideoDriver::kmsdrm},
        {VideoChoice::automatic, false, false, "GNOME", false, VideoDriver::none},
        {VideoChoice::x11, true, true, "sway", false, VideoDriver::x11},
        {VideoChoice::wayland, true, true, "GNOME", false, VideoDriver::wayland},
    };
    for (const Case& c : cases) {
        desktop::DisplayEnvironment env;
        env.x11 = c.x11;
        env.wayland = c.wayland;
        env.current_desktop = c.desktops;
        env.console = c.console;
        EXPECT_EQ(desktop::pick_video_driver(c.choice, env), c.want)
            << c.x11 << c.wayland << " " << c.desktops;
    }
}

TEST(DesktopVideo, JoxVideoTakesOnlyX11OrWayland) {
    std::vector<std::string> messages;
    std::map<std::string, std::string> env = {{"JOX_VIDEO", " Wayland "}};
    // Captures the map by reference, so the values changed between the calls below are seen by the
    // same function.
    auto lookup = [&env](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(desktop::read_settings(lookup, messages).video, desktop::VideoChoice::wayland);
    env["JOX_VIDEO"] = "X11";
    EXPECT_EQ(desktop::read_settings(lookup, messages).video, desktop::VideoChoice::x11);
    // The list is shared by all the calls, so it must be empty before the bad value is tried.
    // Otherwise the count of 1 below could come from an earlier call.
    EXPECT_TRUE(messages.empty());
    env["JOX_VIDEO"] = "mir";
    // An unknown name falls back to the automatic choice, so a typing error does not keep the
    // program from finding a display.
    EXPECT_EQ(desktop::read_settings(lookup, messages).video, desktop::VideoChoice::automatic);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("JOX_VIDEO"), std::string::npos);
}

TEST(DesktopVideo, StartupIdsGiveTheirTimeAndTheirRemoveMessage) {
    EXPECT_EQ(desktop::startup_time("gnome-shell-1234-host-jox-1_TIME98765"), 98765U);
    // The last marker counts, since the part before it may contain the same letters.
    EXPECT_EQ(desktop::startup_time("a_TIME1_TIME42"), 42U);
    EXPECT_FALSE(desktop::startup_time("no-time-here"));
    EXPECT_FALSE(desktop::startup_time("x_TIME"));
    // The largest 32-bit value is 4,294,967,295. The longer number gives no time at all instead of
    // one cut to its low bits.
    EXPECT_FALSE(desktop::startup_time("x_TIME99999999999"));  // beyond 32 bits
    EXPECT_EQ(desktop::startup_remove_message("id_TIME5"), "remove: ID=id_TIME5");
    // A blank makes quotes necessary, and inside them a quote or backslash gets a backslash in
    // front. An id without such characters, as in the check above, is sent bare.
    EXPECT_EQ(desktop::startup_remove_message(R"(a b"c\d)"), R"(remove: ID="a b\"c\\d")");
}

// JOX_TIMING_FILE: a FIFO nobody reads is refused at once instead of holding up the start;
// with a reader the writes block as usual; a close that fails is said.
TEST(DesktopTimingFile, AFifoWithoutAReaderFailsAtOnceAndAFailedCloseIsSaid) {
    char name[] = "/tmp/jox-test-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(name);
    const std::string fifo = (dir / "times").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const auto start = std::chrono::steady_clock::now();
    // Opening a FIFO for writing normally waits until someone reads it. The time measured around
    // this call shows that it returned at once with an error.
    const auto refused = desktop::open_timing_file(fifo);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find(fifo), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("nothing reads"), std::string::npos) << refused.error();

    // O_NONBLOCK lets this end open before there is a writer; a plain open would wait for one and
    // the test would hang.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto opened = desktop::open_timing_file(fifo);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    std::FILE* file = *opened;
    // The flag that lets the open return at once must be cleared afterwards, or a slow reader
    // would make writes fail instead of wait.
    EXPECT_EQ(::fcntl(::fileno(file), F_GETFL) & O_NONBLOCK, 0);
    std::fputs("1234\n", file);
    // The short line sits in the stream's buffer until the close flushes it, so the read below
    // depends on this call. An empty result means success.
    EXPECT_EQ(desktop::close_timing_file(file, fifo), "");
    char got[16] = {};
    // Five bytes are four digits and the newline. The array starts zeroed, so it is still
    // terminated for the comparison.
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "1234\n");
    ::close(reader);

    // A full disk: the buffered line cannot be written at the close.
    const auto full_file = desktop::open_timing_file("/dev/full");
    ASSERT_TRUE(full_file.has_value()) << full_file.error();
    std::FILE* full = *full_file;
    // This succeeds, as it merely fills the buffer. /dev/full refuses the real write at the close,
    // so a caller that ignored the result there would lose the line unnoticed.
    std::fputs("1234\n", full);
    const std::string fault = desktop::close_timing_file(full, "/dev/full");
    EXPECT_NE(fault.find("/dev/full"), std::string::npos) << fault;
    // The system's own words for a full disk must be in the message next to the path, so the cause
    // is clear and not just the fact of a failure.
    EXPECT_NE(fault.find(std::strerror(ENOSPC)), std::string::npos) << fault;
    std::filesystem::remove_all(dir);
}
