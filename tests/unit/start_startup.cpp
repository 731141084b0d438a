// Start-up and every way out: the help pages, the order of the start-up steps, the normal
// end with Ctrl+Scroll Lock, the font error end, and a fresh start for each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup_state.h"
#include "host/headless/run.h"
#include "input/keyboard.h"
#include "input/lights.h"
#include "pc/dos_path.h"
#include "screens/exits.h"
#include "screens/typing_state.h"
#include "sound/tune.h"
#include "start/fonts.h"
#include "start/help.h"
#include "start/program.h"
#include "start/startup.h"
#include "start_support.h"

namespace {

using display_test::ScratchDir;
using display_test::SetupMachine;

// What one complete headless run leaves behind: its result, the parsed trace, and the strings of
// the text events in order.
struct ProgramRun {
    headless::Result result;
    std::vector<app_test::TraceEvent> all;
    std::vector<std::string> texts;
};

// Parses the key script, runs the whole program headless and splits its trace into events. The
// tests below read the order of the program's steps from that trace, so keep_trace has to be set.
ProgramRun run_program_with(headless::Options options, const std::string& script,
                            std::vector<std::string> environment, const std::string& cwd) {
    headless::RunSetup setup;
    headless::ScriptParse parsed = headless::parse_script(script);
    // An EXPECT and not an ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    setup.events = parsed.events;
    setup.keep_trace = true;
    setup.environment = std::move(environment);
    setup.cwd = cwd;
    // Filled in only when the caller gave no path.
    if (!options.program_path) options.program_path = "C:\\GAMES\\JOX.EXE";
    ProgramRun r;
    r.result = headless::run(options, std::move(setup));
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::string& t = r.result.trace;
    // Cuts the trace at its newlines. For a trace of a, newline, b, newline the pieces start at 0
    // and 2, then start reaches 4, the size, so no empty last line appears. Without a final
    // newline end is npos, substr stops at the end of the string and the loop finishes.
    while (start < t.size()) {
        const std::size_t end = t.find('\n', start);
        lines.push_back(t.substr(start, end - start));
        start = end == std::string::npos ? t.size() : end + 1;
    }
    r.all = app_test::events(lines);
    for (const auto& e : app_test::only(r.all, {"text"})) r.texts.push_back(e.str("s"));
    return r;
}

// Copies the page's string views into strings, so that a page can be compared directly with the
// texts collected from a run.
std::vector<std::string> page_texts(int n) {
    std::vector<std::string> out;
    for (const std::string_view s : help_page(n)) out.emplace_back(s);
    return out;
}

TEST(HelpPages, EachLineStartsARowAndEachPageFitsTheScreen) {
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const std::vector<std::string> page = page_texts(n);
        int rows = 1;  // the clear leaves the position on row 1
        for (const std::string& text : page) {
            // Fatal because the checks below index into the text.
            ASSERT_GE(text.size(), 2u);
            EXPECT_EQ(text[0], '\n') << text;
            // A text may open with several newlines; the printed line starts at the first other
            // character, which has to be a blank.
            const std::size_t body = text.find_first_not_of('\n');
            ASSERT_NE(body, std::string::npos) << text;
            EXPECT_EQ(text[body], ' ') << text;
            const std::size_t line_end = text.find('\n', body);
            // Measured from the leading blank to the next newline or the end of the text. The
            // limit of 79 leaves the last column of an 80-column row free.
            const std::size_t length =
                (line_end == std::string::npos ? text.size() : line_end) - body;
            EXPECT_LE(length, 79u) << text;
            // Counts newlines anywhere in the text, since a trailing one moves the position down
            // as well. Page 1 has 19 texts with at least one each, one more in the closing line
            // and one more after one[3], so it ends on row 22 or below, and 25 is the limit.
            rows += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        }
        EXPECT_LE(rows, 25);
        EXPECT_EQ(page.back(), "\n\n Hit any key to continue....");
    }
    EXPECT_LE(page_texts(2).size(), 19u);  // up to 18 lines, then the closing line
    // The program's own texts stand as they were written.
    const std::vector<std::string> one = page_texts(1);
    ASSERT_EQ(one.size(), 19u);
    EXPECT_EQ(one[0], "\n JOX! version 2.2");
    EXPECT_EQ(one[5], "\n sequence of letters (JOX or the name you entered on the comand line) ");
    EXPECT_EQ(one[15], "\n For instance:  JOX VENRA! NS 4");
    // This text also ends in a newline, which leaves an empty row before the next one.
    EXPECT_EQ(one[3].back(), '\n');
}

TEST(HelpRun, QuestionMarkShowsBothPagesAndEndsWithZero) {
    const struct {
        const char* what;
        pc::AdapterKind adapter;
        // Without a value no start mode is asked for.
        std::optional<int> start_mode;
        // Decides the expected BIOS read function: 10h with an enhanced keyboard, 00h without.
        bool enhanced;
        // The question mark counts wherever it stands among the words, as the second case shows.
        std::vector<std::string> words;
        // When true, a run must show one pair of colour calls and no mode change; when false, no
        // colour calls and a single change to mode -1.
        bool colours_set;
        int read_fn;
    } cases[] = {
        {"colour text screen", pc::AdapterKind::vga, std::nullopt, true, {"?"}, true, 0x10},
        {"other words do not matter",
         pc::AdapterKind::vga,
         std::nullopt,
         true,
         {"VENRA", "NS", "?"},
         true,
         0x10},
        {"no adapter and no fonts", pc::AdapterKind::none, std::nullopt, false, {"?"}, true, 0x00},
        {"two-colour graphics at start", pc::AdapterKind::cga, 6, true, {"?"}, false, 0x10},
    };
    // An empty directory and an empty environment give the program no fonts to find, and the help
    // has to work all the same.
    ScratchDir s;
    s.dir("empty");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Options o;
        o.adapter = c.adapter;
        o.start_mode = c.start_mode;
        o.enhanced = c.enhanced;
        o.words = c.words;
        // One key for each page, timed so that the first page is up before the first key.
        const ProgramRun r = run_program_with(o, "3000 key Space\n4000 key Space\n", {},
                                              (s.path / "empty").string());
        EXPECT_EQ(r.result.ending, headless::Ending::program_exit) << r.result.message;
        EXPECT_EQ(r.result.exit_code, 0);
        std::vector<std::string> expected = page_texts(1);
        const std::vector<std::string> two = page_texts(2);
        expected.insert(expected.end(), two.begin(), two.end());
        // A lone newline is written after the second page, on the way out.
        expected.emplace_back("\n");
        EXPECT_EQ(r.texts, expected);
        const auto reads = app_test::only(r.all, {"bios"});
        // Exactly one key read for each page.
        ASSERT_EQ(reads.size(), 2u);
        for (const auto& e : reads) EXPECT_EQ(e.num("ah"), c.read_fn);
        const auto colours = app_test::only(r.all, {"textcolour", "background"});
        const auto modes = app_test::only(r.all, {"mode"});
        if (c.colours_set) {
            ASSERT_EQ(colours.size(), 2u);
            EXPECT_EQ(colours[0].num("value"), 15);
            EXPECT_EQ(colours[1].num("value"), 1);
            EXPECT_TRUE(modes.empty());
        } else {
            EXPECT_TRUE(colours.empty());
            ASSERT_EQ(modes.size(), 1u);
            EXPECT_EQ(modes[0].num("mode"), -1);
        }
        // Nothing is looked for before the help: no font search, no registration.
        EXPECT_TRUE(app_test::only(r.all, {"register", "font"}).empty());
    }
}

// Follows a whole session through its trace: events are located by their first index and those
// indexes are compared, so the test pins the order of the steps and not their times.
TEST(StartUp, StepsInOrderThenCtrlScrollLockThreeTimesEnds) {
    ScratchDir s;
    const std::filesystem::path fonts = s.fonts("fonts");
    s.dir("work");
    headless::Options o;
    o.lock_flags = 0x70;  // Caps, Num and Scroll Lock on at start
    o.words = {"bob"};
    // The script holds Ctrl down with 1D at 6000 ms, presses Scroll Lock three times and lets Ctrl
    // go with 9D at 6700 ms. The fonts are reachable through JOX alone, because the current
    // directory is empty.
    const ProgramRun r = run_program_with(o,
                                          "4000 key A\n"
                                          "6000 make 1D\n6100 key ScrollLock\n6300 key ScrollLock\n"
                                          "6500 key ScrollLock\n6700 break 9D\n",
                                          {"JOX=" + fonts.string()}, (s.path / "work").string());
    ASSERT_EQ(r.result.ending, headless::Ending::program_exit) << r.result.message;
    EXPECT_EQ(r.result.exit_code, 0);

    // The host's record of the layout at time 0, then calibration first: two seconds of
    // time-of-day readings before anything else.
    ASSERT_FALSE(r.all.empty());
    EXPECT_EQ(r.all[0].ev, "layout");
    EXPECT_EQ(r.all[0].str("name"), "us");
    // Gives the index of the first match, or the size of the list when there is none. A missing
    // later event would therefore still count as coming after an earlier one, which is why reg and
    // mode are also checked against the size.
    auto index_of = [&](auto pred) {
        const auto it = std::find_if(r.all.begin(), r.all.end(), pred);
        return it == r.all.end() ? r.all.size() : static_cast<std::size_t>(it - r.all.begin());
    };
    // The first event that belongs neither to the layout record nor to the calibration, so its
    // index tells how many readings came before it.
    const std::size_t first_other = index_of([](const auto& e) {
        return e.ev != "layout" && !(e.ev == "dos" && e.str("fn") == "time");
    });
    ASSERT_LT(first_other, r.all.size());
    EXPECT_GT(first_other, 2000u);
    // Trace times are in microseconds, so this is the two seconds of calibration.
    EXPECT_GE(r.all[first_other].num("t"), 2'000'000);
    EXPECT_EQ(r.all[first_other].ev, "bda");
    // Offset 96h of the BIOS data area holds the keyboard type flags and 17h the shift and lock
    // flags; they are read in that order.
    EXPECT_EQ(r.all[first_other].num("offset"), 0x96);
    EXPECT_EQ(r.all[first_other + 1].num("offset"), 0x17);
    const std::size_t jox =
        index_of([](const auto& e) { return e.ev == "dos" && e.str("fn") == "getenv"; });
    const std::size_t calendar =
        index_of([](const auto& e) { return e.ev == "dos" && e.str("fn") == "calendar"; });
    const std::size_t reg = index_of([](const auto& e) { return e.ev == "register"; });
    const std::size_t mode = index_of([](const auto& e) { return e.ev == "mode"; });
    const std::size_t hook = index_of([](const auto& e) { return e.ev == "vector"; });
    // The screen is cleared before the font search, whose first sign in the trace is a getenv
    // call.
    EXPECT_LT(index_of([](const auto& e) { return e.ev == "clear"; }), jox);
    EXPECT_LT(jox, calendar);
    EXPECT_LT(calendar, reg);
    EXPECT_LT(reg, mode);
    // The keyboard hook goes in last, once the graphics mode is set.
    EXPECT_LT(mode, hook);
    ASSERT_LT(reg, r.all.size());
    // The font directory came from JOX in host form, and the registration sees it in DOS form.
    EXPECT_EQ(r.all[reg].str("pattern"), pc::to_dos_path(fonts.string(), "/") + "\\*.FON");
    EXPECT_GT(r.all[reg].num("count"), 0);
    ASSERT_LT(mode, r.all.size());
    EXPECT_EQ(r.all[mode].num("mode"), 18);

    // The way out: vector back, start-up mode, clear, the lock flags as found, exit 0.
    const auto vectors = app_test::only(r.all, {"vector"});
    // One event for installing the hook and one for taking it out, which hands the vector back to
    // the BIOS.
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[1].str("owner"), "bios");
    const auto modes = app_test::only(r.all, {"mode"});
    // Mode -1 stands for the mode found at start-up, and it must be the last one set.
    EXPECT_EQ(modes.back().num("mode"), -1);
    std::int64_t last_flags = -1;
    for (const auto& e : app_test::only(r.all, {"bda"}))
        if (e.num("offset") == 0x17 && e.str("op") == "write") last_flags = e.num("value");
    EXPECT_EQ(last_flags & 0x70, 0x70);
    EXPECT_EQ(r.all.back().ev, "exit");
    EXPECT_EQ(r.all.back().num("code"), 0);
}

TEST(FontErrorExit, RestoresTheStartUpModeOnlyBelowMode15) {
    // The cases sit on both sides of the limit: 14 is the last mode that is restored, 15 the first
    // that is not.
    const struct {
        int video_mode;
        bool restored;
    } cases[] = {{4, true}, {13, true}, {14, true}, {15, false}, {16, false}, {18, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video_mode);
        SetupMachine sm;
        sm.tm.trace_on();
        const int code = sm.tm.run([&] {
            // Set inside the run, just before the exit that reads it.
            startup_state.video_mode = static_cast<std::int16_t>(c.video_mode);
            font_error_exit("Error: Can't set font");
        });
        EXPECT_EQ(code, 1);
        const auto all = app_test::events(sm.tm.trace_lines());
        // Keeps three kinds of event in trace order. The mode change has to come before the
        // message, as setting a mode clears the screen and would wipe the text.
        const auto seen = app_test::only(all, {"mode", "text", "exit"});
        std::vector<std::string> kinds;
        for (const auto& e : seen) kinds.push_back(e.ev);
        const std::vector<std::string> expected =
            c.restored ? std::vector<std::string>{"mode", "text", "exit"}
                       : std::vector<std::string>{"text", "exit"};
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(app_test::only(all, {"text"}).at(0).str("s"), "Error: Can't set font");
    }
}

// Leaving with the hook still installed would keep vector 9 pointing at the program's handler, so
// the exit must restore it, and must not touch the vector when no hook was put in.
TEST(ExitProgram, PutsVectorNineBackFirstWhenTheHookIsInstalled) {
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked);
        SetupMachine sm;
        pc::Handler bios = nullptr;
        const int code = sm.tm.run([&] {
            bios = pc::get_vector(9);
            if (hooked) install_keyboard_hook();
            // Switched on after the hook is installed, so that the installing itself is not
            // traced. What remains is the restoring and the exit, two events, or the exit alone
            // without a hook.
            sm.tm.trace_on();
            // Mode 18 is above the limit tested before, so this way out has no mode to restore.
            startup_state.video_mode = 18;
            font_error_exit("Error: Can't get font information");
        });
        EXPECT_EQ(code, 1);
        const auto seen = app_test::only(app_test::events(sm.tm.trace_lines()), {"vector", "exit"});
        ASSERT_EQ(seen.size(), hooked ? 2u : 1u);
        if (hooked) {
            EXPECT_EQ(seen[0].ev, "vector");
            EXPECT_EQ(seen[0].str("owner"), "bios");
        }
        EXPECT_EQ(seen.back().ev, "exit");
    }
}

// These records are globals that outlive a machine, so a second run in the same process would
// start with the leftovers of the first unless the reset covers each of them. A new global record
// needs a line in both halves of this test.
TEST(ResetProgramState, EveryRecordBackAtItsStartValue) {
    SetupMachine sm;
    sm.tm.run([] {
        // From here on each record gets a value that differs from its start value, since otherwise
        // the checks below would pass without a reset.
        fill_delay_table(2300);
        std::strcpy(run_settings.magic_name, "BOB");
        run_settings.sound_off = 1;
        run_settings.kbd_read_fn = 0x10;
        startup_state.video_mode = 6;
        startup_state.saved_lock_flags = 0x70;
        // Left installed on purpose; the reset alone has to bring keyboard_hook_installed back to
        // false.
        install_keyboard_hook();
        key_state.scan_code = 0x1E;
        key_state.exit_count = 2;
        typing_state.match_index = 3;
        tune_state.index = 7;
        chaser = 4;
        font_pattern = "C:\\X\\*.FON";
        found_path = "C:\\X\\ROMAN.FON";
        // The first reading fixes the clock's starting point, and the passes after it move time
        // on, so the clock has a past to forget.
        clock_ms();
        pc::count_passes(250'000);
        jox_srand(99);
    });
    reset_program_state();
    EXPECT_EQ(run_settings.magic_name[0], '\0');
    EXPECT_EQ(run_settings.sound_off, 0);
    // Not every start value is zero: this one is 1, the video mode is 18 and chaser is 1, so
    // clearing the records to zero would not do.
    EXPECT_EQ(run_settings.grey_sounds, 1);
    EXPECT_EQ(run_settings.kbd_read_fn, 0);
    EXPECT_EQ(startup_state.video_mode, 18);
    EXPECT_EQ(startup_state.saved_lock_flags, 0);
    EXPECT_EQ(delay_table.base, 0);
    EXPECT_FALSE(keyboard_hook_installed());
    EXPECT_EQ(key_state.scan_code, 0);
    EXPECT_EQ(key_state.exit_count, 0);
    EXPECT_EQ(typing_state.match_index, 0);
    EXPECT_EQ(tune_state.index, 0);
    EXPECT_EQ(chaser, 1);
    EXPECT_TRUE(font_pattern.empty());
    EXPECT_TRUE(found_path.empty());
    // The generator at its start seed, and the clock starting again at its next reading.
    const int after_reset = jox_rand();
    jox_srand(RAND_START_SEED);
    EXPECT_EQ(after_reset, jox_rand());
    // Drawing those numbers has moved the generator on, so the state is reset once more before the
    // next machine runs.
    reset_program_state();
    test::TestMachine again;  // no fixture: only reset_program_state has run
    std::int32_t first = -1;
    again.run([&] {
        // Time passes before the first reading, and that reading must still be 0: the clock counts
        // from when it is first asked, not from the start of the machine.
        pc::count_passes(250'000);
        first = clock_ms();
    });
    EXPECT_EQ(first, 0);
}

}  // namespace

// The one way in: the code the program ends with, and a stop from the host (the desktop's
// signals) that puts vector 9 back on its way out, whichever screen was running.
TEST(ProgramMain, ReturnsTheExitCodeAndAHostStopPutsVectorNineBack) {
    struct Case {
        std::int64_t stop_ms;  // 0: no stop
        bool hooked;           // the title has installed the hook by then
    };
    // Three ways to end: by itself through the help, by a stop before the hook is in, and by a
    // stop after it.
    for (const Case c : {Case{0, false}, Case{1000, false}, Case{9000, true}}) {
        SCOPED_TRACE(c.stop_ms);
        pc::MachineConfig config;
        // The variable names the build directory, which is where the run with NS looks for its
        // fonts.
        config.environment = {std::string("JOX=") + JOX_BUILD_DIR};
        test::TestMachine tm(std::move(config), 20'000);
        tm.trace_on();
        // The exception is thrown from a timed callback while the program runs, so it passes
        // through whichever screen is active. The code it carries is what program_main must
        // return.
        if (c.stop_ms != 0) tm.at_ms(c.stop_ms, [](pc::Machine&) { throw pc::HostStop{130}; });
        // The first word is the program's own path, as in argv. The question mark ends after two
        // keys; NS takes the normal way and runs until the stop.
        const std::vector<std::string> words = {"C:\\JOX\\JOX.EXE", c.stop_ms == 0 ? "?" : "NS"};
        // The help pages end at the first two keys.
        if (c.stop_ms == 0) {
            tm.press_at_ms(3000, {0x1E});
            tm.press_at_ms(4000, {0x30});
        }
        int code = -1;
        // The -1 shows that program_main returned normally, even after a host stop, and did not
        // leave through the machine's exit; its own result is in code.
        EXPECT_EQ(tm.run([&] { code = program_main(words); }), -1);
        EXPECT_EQ(code, c.stop_ms == 0 ? 0 : 130);
        EXPECT_FALSE(keyboard_hook_installed());
        const auto vectors = app_test::only(app_test::events(tm.trace_lines()), {"vector"});
        // With the hook in there is one event for installing and one for restoring; without it the
        // vector must not be touched at all.
        ASSERT_EQ(vectors.size(), c.hooked ? 2u : 0u);
        if (c.hooked) {
            EXPECT_EQ(vectors.back().str("owner"), "bios");
        }
    }
}
