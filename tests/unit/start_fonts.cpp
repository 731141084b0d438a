// Finding the font directory (current directory, JOX, PATH, the program's directory) and
// registering the fonts, with the path prompt and the failure page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup_state.h"
#include "pc/dos_path.h"
#include "start/fonts.h"
#include "start_support.h"

namespace {

using display_test::ScratchDir;
using display_test::SetupMachine;

// Gives a host path in the form the program itself reports, so an expected string can be put
// together by adding a backslash and a file name.
std::string dos(const std::filesystem::path& p) {
    return pc::to_dos_path(p.string(), "/");
}

// Sets just the current directory and the environment; the other fields keep their defaults, and a
// test that needs another adapter or mode changes the returned copy.
pc::MachineConfig config_in(const std::filesystem::path& cwd, std::vector<std::string> env) {
    pc::MachineConfig c;
    c.host_cwd = cwd.string();
    c.environment = std::move(env);
    return c;
}

TEST(SearchPathList, FindsTheFileWhereTheRulesSay) {
    ScratchDir s;
    s.dir("work");
    // The two copies differ in case, yet the expected results all end in ROMAN.FON: the lookup
    // ignores case and the answer carries the name as it was asked for.
    s.touch("second", "ROMAN.FON");
    s.touch("here", "roman.fon");
    // Directory a exists but holds no font, so it serves as a list element that has to be passed
    // over.
    const std::string a = (s.path / "first").string();
    s.dir("first");
    const std::string b = (s.path / "second").string();
    const struct {
        const char* what;
        const char* cwd;
        std::vector<std::string> env;
        // Empty when the search finds nothing. The case with PATH alone shows that a search on JOX
        // does not fall back on another variable.
        std::string expected;
    } cases[] = {
        {"second of two directories",
         "work",
         {"JOX=" + a + ":" + b},
         dos(s.path / "second") + "\\ROMAN.FON"},
        {"first element wins",
         "work",
         {"JOX=" + b + ":" + a + ":" + b},
         dos(s.path / "second") + "\\ROMAN.FON"},
        {"current directory before the list",
         "here",
         {"JOX=" + b},
         dos(s.path / "here") + "\\ROMAN.FON"},
        {"current directory without a variable", "here", {}, dos(s.path / "here") + "\\ROMAN.FON"},
        {"variable not set", "work", {"PATH=" + b}, ""},
        {"not on the list", "work", {"JOX=" + a}, ""},
        {"empty value", "work", {"JOX="}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupMachine sm(config_in(s.path / c.cwd, c.env));
        // Starts as a value no case expects, so an empty result must have come from the function.
        std::string found = "unset";
        sm.tm.run([&] { found = search_path_list("ROMAN.FON", "JOX"); });
        EXPECT_EQ(found, c.expected);
    }
}

TEST(SearchPathList, ElementsAsTheProgramSeesThem) {
    // Elements ending in a separator get no second one; an empty element names nothing.
    ScratchDir s;
    // The current directory in these cases is the scratch root, which has no font directly in it,
    // so a hit must come from the list.
    s.touch("fonts", "ROMAN.FON");
    const std::string fonts = dos(s.path / "fonts");
    const struct {
        // Written in DOS form with semicolons, where the JOX lists above use host paths and
        // colons. An element's own ending is kept: a trailing slash gives fonts/ROMAN.FON and is
        // not turned into a backslash.
        std::string value;
        std::string expected;
    } cases[] = {
        {fonts, fonts + "\\ROMAN.FON"},
        {fonts + "\\", fonts + "\\ROMAN.FON"},
        {fonts + "/", fonts + "/ROMAN.FON"},
        {";;" + fonts + ";", fonts + "\\ROMAN.FON"},
        {"C:\\nowhere;" + fonts, fonts + "\\ROMAN.FON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A variable other than JOX and PATH reaches the program unchanged.
        SetupMachine sm(config_in(s.path, {"FONTDIRS=" + c.value}));
        std::string found;
        sm.tm.run([&] { found = search_path_list("ROMAN.FON", "FONTDIRS"); });
        EXPECT_EQ(found, c.expected);
    }
}

// Pins the order of the search: current directory, JOX, PATH, then the directory part of the
// program path. When ROMAN.FON turns up, its directory goes into the pattern and found_path keeps
// the full name; otherwise found_path is empty and the pattern comes from the program path alone.
TEST(LocateFontDirectory, BuildsTheFirstPattern) {
    ScratchDir s;
    s.dir("work");
    s.dir("empty");
    s.touch("viajox", "ROMAN.FON");
    s.touch("viapath", "ROMAN.FON");
    const std::string jox = (s.path / "viajox").string();
    const std::string path = (s.path / "viapath").string();
    const std::string empty = (s.path / "empty").string();
    // 3 + 5000 + 8 = 5011 characters. A directory of this length is dropped whole rather than cut
    // short, which leaves the bare *.FON.
    const std::string long_dir = "C:\\" + std::string(5000, 'd') + "\\JOX.EXE";
    const struct {
        const char* what;
        const char* cwd;
        std::vector<std::string> env;
        // Matters when the search finds nothing, and is then cut after its last backslash:
        // C:\GAMES\JOX.EXE gives C:\GAMES\*.FON, while JOX has no directory part and gives *.FON.
        std::string program;
        std::string pattern;
        std::string found;
    } cases[] = {
        {"from JOX",
         "work",
         {"JOX=" + empty + ":" + jox, "PATH=" + path},
         "C:\\GAMES\\JOX.EXE",
         dos(s.path / "viajox") + "\\*.FON",
         dos(s.path / "viajox") + "\\ROMAN.FON"},
        {"from PATH when JOX has none",
         "work",
         {"JOX=" + empty, "PATH=" + path},
         "C:\\GAMES\\JOX.EXE",
         dos(s.path / "viapath") + "\\*.FON",
         dos(s.path / "viapath") + "\\ROMAN.FON"},
        {"the current directory first",
         "viapath",
         {"JOX=" + jox},
         "C:\\GAMES\\JOX.EXE",
         dos(s.path / "viapath") + "\\*.FON",
         dos(s.path / "viapath") + "\\ROMAN.FON"},
        {"the program's directory", "work", {}, "C:\\GAMES\\JOX.EXE", "C:\\GAMES\\*.FON", ""},
        {"a program path without a backslash", "work", {}, "JOX", "*.FON", ""},
        {"no program path", "work", {}, "", "*.FON", ""},
        {"a directory too long for the pattern", "work", {}, long_dir, "*.FON", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetupMachine sm(config_in(s.path / c.cwd, c.env));
        sm.tm.run([&] { locate_font_directory(c.program); });
        // Both globals keep their values after run returns, so they can be read out here.
        EXPECT_EQ(font_pattern, c.pattern);
        EXPECT_EQ(found_path, c.found);
    }
}

struct Registration {
    std::vector<std::string> patterns;  // of every register call, in order
    // Runs parallel to patterns: counts[i] belongs to the attempt with patterns[i] and is above
    // zero when fonts were registered.
    std::vector<std::int64_t> counts;
    std::vector<std::string> texts;
    // Is -1 when the code under test returned by itself, otherwise the code the program ended
    // with.
    int exit_code = 0;
    std::vector<app_test::TraceEvent> all;
};

// Runs the registration without the start-up steps that normally come before it, then sorts the
// trace into a Registration. The argument first stands in for what locate_font_directory would
// have left in font_pattern.
Registration register_in(SetupMachine& sm, const std::string& first) {
    Registration r;
    // Has to come before run, because the results below are read from the trace and not from the
    // functions called.
    sm.tm.trace_on();
    r.exit_code = sm.tm.run([&] {
        // Set by hand because start-up does not run here; the failure page test finds this 10h
        // again in the trace of its key wait.
        run_settings.kbd_read_fn = 0x10;
        run_settings.kbd_status_fn = 0x11;
        SetupMachine::note_start_up();
        font_pattern = first;
        register_fonts_or_prompt();
    });
    r.all = app_test::events(sm.tm.trace_lines());
    for (const auto& e : r.all) {
        if (e.ev == "register") {
            r.patterns.push_back(e.str("pattern"));
            r.counts.push_back(e.num("count"));
        }
        if (e.ev == "text") r.texts.push_back(e.str("s"));
    }
    return r;
}

TEST(RegisterFontsOrPrompt, LocatedDirectoryAtTheFirstAttempt) {
    ScratchDir s;
    s.fonts("fonts");
    // Holds no fonts, so a success can come only from the pattern passed in.
    s.dir("work");
    const pc::MachineConfig c = config_in(s.path / "work", {});
    SetupMachine sm(c);
    const Registration r = register_in(sm, dos(s.path / "fonts") + "\\*.FON");
    EXPECT_EQ(r.exit_code, -1);
    ASSERT_EQ(r.patterns.size(), 1u);
    EXPECT_GT(r.counts[0], 0);
    EXPECT_TRUE(r.texts.empty());
}

// When the first pattern registers nothing, the bare *.FON is tried against the current directory,
// and the pattern that worked stays in font_pattern.
TEST(RegisterFontsOrPrompt, CurrentDirectoryAtTheSecondAttempt) {
    ScratchDir s;
    s.fonts("work");
    const pc::MachineConfig c = config_in(s.path / "work", {});
    SetupMachine sm(c);
    const Registration r = register_in(sm, "C:\\GAMES\\*.FON");
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"C:\\GAMES\\*.FON", "*.FON"}));
    EXPECT_GT(r.counts[1], 0);
    EXPECT_TRUE(r.texts.empty());
    EXPECT_EQ(font_pattern, "*.FON");
}

TEST(RegisterFontsOrPrompt, TypedDirectoryAfterThePrompt) {
    ScratchDir s;
    const std::filesystem::path fonts = s.fonts("typed");
    s.dir("work");
    const pc::MachineConfig c = config_in(s.path / "work", {});
    SetupMachine sm(c);
    // Typed in host form, which the machine's drive C: accepts as well.
    sm.script("100 rapid 80 " + fonts.string() + "\n5000 key Enter\n");
    const Registration r = register_in(sm, "C:\\GAMES\\*.FON");
    EXPECT_EQ(r.exit_code, -1);
    ASSERT_EQ(r.patterns.size(), 3u);
    // The third attempt, after the given pattern and *.FON, is the typed text with \*.FON added.
    // The comparison is exact, so it relies on a scratch path without capitals: the line editor's
    // tests show typed capitals arriving as small letters.
    EXPECT_EQ(r.patterns[2], fonts.string() + "\\*.FON");
    EXPECT_GT(r.counts[2], 0);
    ASSERT_GE(r.texts.size(), 2u);
    EXPECT_EQ(r.texts[0], "  JOX! v2.2\n\n  Unable to locate the font files (*.FON)");
    EXPECT_EQ(r.texts[1], "\n  Enter full path where .FON files are located -\n  Path: ");
    // The prompt in bright white on blue, the cursor shape 0707h while typing and the
    // saved one after.
    const auto colours = app_test::only(r.all, {"textcolour", "background"});
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[0].num("value"), 15);
    EXPECT_EQ(colours[1].num("value"), 1);
    EXPECT_EQ(sm.tm.machine().video_adapter().cursor_shape, startup_state.saved_cursor_shape);
    EXPECT_EQ(font_pattern, fonts.string() + "\\*.FON");
}

TEST(RegisterFontsOrPrompt, EnterOnAnEmptyLineEndsOnTheFailurePage) {
    ScratchDir s;
    s.dir("work");
    const pc::MachineConfig c = config_in(s.path / "work", {});
    SetupMachine sm(c);
    // Enter answers the prompt and Space answers the key wait of the failure page.
    sm.script("100 key Enter\n3000 key Space\n");
    const Registration r = register_in(sm, "C:\\GAMES\\*.FON");
    EXPECT_EQ(r.exit_code, 1);
    // Enter on an untouched line returns the prompt's default, which is *.FON. The usual \*.FON is
    // still added to it, so the third pattern is *.FON\*.FON, which matches nothing and leads to
    // the failure page.
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"C:\\GAMES\\*.FON", "*.FON", "*.FON\\*.FON"}));
    ASSERT_FALSE(r.texts.empty());
    EXPECT_NE(
        std::find(r.texts.begin(), r.texts.end(),
                  "  JOX! v2.2\n\n  Error: can't register fonts.  Aborting!\n\n  Press any key. "),
        r.texts.end());
    // The key wait of the failure page uses the BIOS read function chosen at start-up.
    const auto reads = app_test::only(r.all, {"bios"});
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().str("fn"), "key_read");
    EXPECT_EQ(reads.back().num("ah"), 0x10);
    // The colours found at start are set back before the last clear.
    const auto colours = app_test::only(r.all, {"textcolour", "background"});
    // Three pairs of text colour and background; the last pair, at 4 and 5, is the restoring one.
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[4].num("value"), startup_state.saved_text_colour);
    EXPECT_EQ(colours[5].num("value"), startup_state.saved_background);
    EXPECT_EQ(r.all.back().ev, "exit");
}

TEST(RegisterFontsOrPrompt, TwoColourDisplayKeepsItsColours) {
    ScratchDir s;
    s.dir("work");
    pc::MachineConfig c = config_in(s.path / "work", {});
    c.adapter = pc::AdapterKind::cga;
    c.start_mode = 6;
    SetupMachine sm(c);
    sm.script("100 key Esc\n200 key Enter\n3000 key Space\n");
    const Registration r = register_in(sm, "C:\\GAMES\\*.FON");
    EXPECT_EQ(r.exit_code, 1);
    // Esc also clears the default, so nothing is appended to it but the typed pattern.
    ASSERT_EQ(r.patterns.size(), 3u);
    // Esc followed by Enter returns an empty text, so the pattern is nothing plus \*.FON, unlike
    // the test above, where the default came back.
    EXPECT_EQ(r.patterns[2], "\\*.FON");
    // Covers the prompt and the failure page together, since the run passes through both before it
    // exits.
    EXPECT_TRUE(app_test::only(r.all, {"textcolour", "background"}).empty());
}

}  // namespace
