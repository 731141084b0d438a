// Whole sessions through jox-sim: start to Ctrl+Scroll Lock x 3 (the third press also inside
// a click), a storm of random bytes, and the screen saver's end when there is no memory to
// save the screen.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "scenario/screens_sim.h"

namespace {

using screens_sim::Event;
using screens_sim::run_sim;

constexpr int kLockFlagsOffset = 0x17;

TEST(ScreensSession, CtrlScrollLockThreeTimesEndsAndPutsEverythingBack) {
    const auto run = run_sim(R"(
# The title waits for a key; the typing screen gets a word; Ctrl is held down with a
# literal byte (no repeat) while Scroll Lock is pressed three times, a second apart so
# that no press lands inside a click or a light exchange.
6000  key Space
8000  type HELLO
14000 byte 1D
15000 key ScrollLock
16000 key ScrollLock
17000 key ScrollLock
17500 byte 9D
)",
                             {"--lock-flags", "70", "--screen", "{dir}/end.txt", "--trace-only",
                              "vector,mode,clear,bda,fonttext,font,exit"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_GT(run.hook_installed_ms(), 0);
    ASSERT_LT(run.hook_installed_ms(), 6000) << "the title took longer than the script allows";

    // Every letter of HELLO drawn twice, the second copy one pixel right and down.
    for (const char* letter : {"H", "E", "O"}) {
        const auto copies = run.texts(letter);
        ASSERT_EQ(copies.size(), 2u) << letter;
        EXPECT_EQ(copies[1].num("x"), copies[0].num("x") + 1) << letter;
        EXPECT_EQ(copies[1].num("y"), copies[0].num("y") + 1) << letter;
    }
    EXPECT_EQ(run.texts("L").size(), 4u);

    // The lock flags were cleared when typing started and are back at the end.
    const auto bda = run.of("bda");
    const auto cleared = std::find_if(bda.begin(), bda.end(), [](const Event& e) {
        return e.str("op") == "write" && e.num("offset") == kLockFlagsOffset &&
               (e.num("value") & 0x70) == 0;
    });
    EXPECT_NE(cleared, bda.end()) << "the lock flags were never cleared";
    const auto last_write = std::find_if(bda.rbegin(), bda.rend(), [](const Event& e) {
        return e.str("op") == "write" && e.num("offset") == kLockFlagsOffset;
    });
    ASSERT_NE(last_write, bda.rend());
    EXPECT_EQ(last_write->num("value") & 0x70, 0x70);

    // The way out: vector 9 to the BIOS, then the start-up mode, then a cleared screen.
    const auto& trace = run.trace;
    const auto last_vector =
        std::find_if(trace.rbegin(), trace.rend(), [](const Event& e) { return e.ev == "vector"; });
    ASSERT_NE(last_vector, trace.rend());
    EXPECT_EQ(last_vector->str("owner"), "bios");
    const auto mode_back = std::find_if(last_vector.base(), trace.end(),
                                        [](const Event& e) { return e.ev == "mode"; });
    ASSERT_NE(mode_back, trace.end()) << "no mode set after vector 9 went back";
    EXPECT_EQ(mode_back->num("mode"), -1);
    EXPECT_TRUE(mode_back->flag("ok"));
    EXPECT_NE(std::find_if(mode_back, trace.end(), [](const Event& e) { return e.ev == "clear"; }),
              trace.end());
    ASSERT_EQ(run.of("exit").size(), 1u);
    EXPECT_EQ(run.of("exit")[0].num("code"), 0);
    EXPECT_GT(run.of("exit")[0].t_ms(), 17000);

    // The display left behind is the start-up text mode, empty.
    std::ifstream end(run.file("end.txt"));
    std::string line;
    int rows = 0;
    while (std::getline(end, line)) {
        ++rows;
        EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << "row " << rows << ": " << line;
    }
    EXPECT_EQ(rows, 25);
}

TEST(ScreensSession, StormOfRandomBytesStillEndsWithCtrlScrollLock) {
    // 10,000 bytes 2 ms apart, E0h (extended prefix) and FAh (acknowledge) among them.
    std::mt19937 rng(20260101);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 7);
    std::ostringstream script;
    script << "6000 key Space\n";
    std::int64_t t = 8000;
    for (int i = 0; i < 10'000; ++i, t += 2) {
        const int kind = pick(rng);
        const int byte = kind == 0 ? 0xE0 : kind == 1 ? 0xFA : any_byte(rng);
        script << t << " byte " << std::hex << byte << std::dec << "\n";
    }
    // Whatever screen the storm left behind (typing, sparks or saver), a few keys bring the
    // typing screen back before the way out.
    for (int i = 1; i <= 3; ++i) script << t + 3000 * i << " key A\n";
    const std::int64_t ctrl_at = t + 12'000;
    script << ctrl_at << " byte 1D\n"
           << ctrl_at + 1000 << " key ScrollLock\n"
           << ctrl_at + 2000 << " key ScrollLock\n"
           << ctrl_at + 3000 << " key ScrollLock\n"
           << ctrl_at + 3500 << " byte 9D\n";

    const auto run = run_sim(script.str(), {"--trace-only", "vector,exit"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_LT(run.hook_installed_ms(), 6000);
    const auto exits = run.of("exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].num("code"), 0);
    EXPECT_GE(exits[0].t_ms(), static_cast<double>(ctrl_at + 3000))
        << "the program ended before the third Ctrl+Scroll Lock";
    EXPECT_EQ(run.of("vector").back().str("owner"), "bios");
}

// The third Ctrl+Scroll Lock press, timed against the second press's click (Scroll Lock is
// a grey key): the click runs with interrupts off, from about 38 ms to 388 ms after the
// second make at 12800 ms.
struct ThirdPressCase {
    const char* name;
    const char* third;  // the script from the third press on
    double make_ms;     // the third press's make and break
    double break_ms;
    bool in_click;  // both inside the click: no key cycle takes the press
};

void PrintTo(const ThirdPressCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreensThirdPress : public ::testing::TestWithParam<ThirdPressCase> {};

TEST_P(ScreensThirdPress, EndsTheProgramWithoutAFourth) {
    const auto& c = GetParam();
    const std::string script = std::string(R"(
6000  key Space
12000 make 1D
12400 make 46
12480 break C6
12800 make 46
12860 break C6
)") + c.third;
    const auto run =
        run_sim(script, {"--until", "20000", "--trace-only", "cli,sti,out,fonttext,exit"});
    ASSERT_EQ(run.status, 0) << "the program did not end on the third press";
    const auto exits = run.of("exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_GT(exits[0].t_ms(), c.make_ms);
    EXPECT_LT(exits[0].t_ms(), c.make_ms + 500);

    // Was the press inside the click? The last cli before its make and the first sti after.
    double cli_ms = -1;
    double sti_ms = -1;
    for (const Event& e : run.trace) {
        if (e.ev == "cli" && e.t_ms() <= c.make_ms) cli_ms = e.t_ms();
        if (e.ev == "sti" && e.t_ms() > c.make_ms && sti_ms < 0) sti_ms = e.t_ms();
    }
    ASSERT_GT(cli_ms, 12800);
    EXPECT_EQ(sti_ms > c.break_ms, c.in_click)
        << "interrupts off from " << cli_ms << " to " << sti_ms << " ms";

    // A press that a poll takes is still typed and clicks before the end; one inside the
    // click is not, and the program ends at the first poll after it.
    const double from_ms = c.in_click ? sti_ms : c.make_ms;
    const auto drawn = run.between("fonttext", from_ms, exits[0].t_ms());
    const auto clicked = run.between("out", from_ms, exits[0].t_ms());
    const bool click = std::any_of(clicked.begin(), clicked.end(),
                                   [](const Event& e) { return e.num("port") == 0x42; });
    EXPECT_EQ(drawn.size(), c.in_click ? 0u : 2u);
    EXPECT_EQ(click, !c.in_click);
}

INSTANTIATE_TEST_SUITE_P(
    AgainstTheClick, ScreensThirdPress,
    ::testing::Values(
        ThirdPressCase{"InsideTheClickCtrlHeld", "12950 make 46\n13050 break C6\n14000 break 9D\n",
                       12950, 13050, true},
        ThirdPressCase{"InsideTheClickCtrlReleasedAtOnce",
                       "12950 make 46\n13000 break C6\n13040 break 9D\n", 12950, 13000, true},
        ThirdPressCase{"AfterTheClickCtrlReleasedAtOnce",
                       "13300 make 46\n13380 break C6\n13420 break 9D\n", 13300, 13380, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutOfMemoryCase {
    const char* name;
    const char* script;
    double idle_from_ms;  // the idle minute runs from about here; -1: from the hook
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreensSaverOutOfMemory : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(ScreensSaverOutOfMemory, EndsInStartupModeWithAMessageAndTheLockFlagsBack) {
    const auto& c = GetParam();
    const auto run = run_sim(c.script, {"--memory-kb", "64", "--until", "120000", "--lock-flags",
                                        "70", "--screen", "{dir}/end.txt", "--trace-only",
                                        "dos,vector,mode,exit,image,text,fonttext,bda"});
    ASSERT_EQ(run.status, 1) << run.errors;
    const auto& trace = run.trace;
    const auto failed = std::find_if(trace.begin(), trace.end(), [](const Event& e) {
        return e.ev == "dos" && e.str("fn") == "alloc";
    });
    ASSERT_NE(failed, trace.end()) << "the saver asked for no memory";
    EXPECT_FALSE(failed->flag("ok"));
    EXPECT_GT(failed->num("bytes"), 65536) << "a whole 640x480 screen needs more than 64 KB";
    const double idle_from = c.idle_from_ms < 0 ? run.hook_installed_ms() : c.idle_from_ms;
    EXPECT_GT(failed->t_ms(), idle_from + 60'000);
    EXPECT_LT(failed->t_ms(), idle_from + 62'000);

    // After the failed allocation: vector 9 back, the start-up mode, the message, the lock
    // flags back, the end; nothing else drawn.
    std::vector<std::string> after;
    int lock_flags = -1;
    for (auto it = failed + 1; it != trace.end(); ++it) {
        if (it->ev == "dos") continue;
        if (it->ev == "bda") {
            if (it->str("op") == "write" && it->num("offset") == kLockFlagsOffset)
                lock_flags = static_cast<int>(it->num("value"));
            if (!after.empty() && after.back() == "bda") continue;
        }
        after.push_back(it->ev);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"vector", "mode", "text", "bda", "exit"}));
    EXPECT_EQ(lock_flags & 0x70, 0x70) << "the lock flags are not back as found at start";
    const auto message = run.of("text");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back().str("s"), "Error: Out of memory for the screen saver");
    std::ifstream screen(run.file("end.txt"));
    std::string first_row;
    std::getline(screen, first_row);
    EXPECT_EQ(first_row.rfind("Error: Out of memory for the screen saver", 0), 0u)
        << "the message is not on the restored text screen: " << first_row;
    const auto tail =
        std::find_if(failed, trace.end(), [](const Event& e) { return e.ev == "vector"; });
    ASSERT_NE(tail, trace.end());
    EXPECT_EQ(tail->str("owner"), "bios");
    EXPECT_EQ(run.of("mode").back().num("mode"), -1);
    EXPECT_TRUE(run.of("mode").back().flag("ok"));
    EXPECT_EQ(run.of("exit").back().num("code"), 1);
    EXPECT_TRUE(run.of("image").empty());
}

INSTANTIATE_TEST_SUITE_P(FromEachScreen, ScreensSaverOutOfMemory,
                         ::testing::Values(
                             // No key at all: the title's attract loop starts the saver.
                             OutOfMemoryCase{"Title", "", -1},
                             // One key ends the title, then nothing: the typing screen starts it.
                             OutOfMemoryCase{"Typing", "6000 key Space\n", 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
