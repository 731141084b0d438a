// The keyboard hook: what each byte sequence leaves in key_state, the port traffic of one
// interrupt, and the vector kept and put back.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "app/delay.h"
#include "app_support.h"
#include "input/keyboard.h"
#include "pc/seam.h"

namespace {

using app_test::ProgramMachine;

// Scales milliseconds to the nanoseconds that now_ns() counts in.
constexpr std::int64_t kMs = 1'000'000;

// until_ms is a point on the machine's clock, not a length of time: calls with 80 and then 160 run
// 80 ms more, not 160. The loop needs count_passes to move the clock on, and it may overshoot by
// part of a batch of 100 passes.
void run_for_ms(pc::Machine& m, std::int64_t until_ms) {
    while (m.now_ns() < until_ms * kMs) pc::count_passes(100);
}

// One row is a byte stream and the whole of key_state expected once its last byte has been
// handled.
struct Sequence {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // 1 after a make code, 0 after a break code or the E0h prefix. FAh and FEh leave it as it was,
    // although both have bit 7 set like a break code.
    std::uint16_t key_down;
    // The last byte with bit 7 cleared, whatever the byte was: FAh leaves 7Ah, E0h leaves 60h and
    // 80h leaves 00h.
    std::uint16_t scan_code;
    std::uint16_t ctrl_down;
    // Counts Scroll Lock makes (46h) while Ctrl (1Dh) is down; the break code C6h neither adds nor
    // resets.
    std::uint16_t exit_count;
};

// Traced example, "another key resets the count": 1Dh sets ctrl_down, 46h makes the count 1, 1Eh
// puts it back to 0, and the last 46h makes it 1 again.
const Sequence SEQUENCES[] = {
    {"make code", {0x1E}, 1, 0x1E, 0, 0},
    {"break code", {0x1E, 0x9E}, 0, 0x1E, 0, 0},
    {"acknowledge keeps the key down", {0x1E, 0xFA}, 1, 0x7A, 0, 0},
    {"resend request keeps the key down", {0x1E, 0xFE}, 1, 0x7E, 0, 0},
    {"acknowledge alone", {0xFA}, 0, 0x7A, 0, 0},
    {"acknowledge keeps ctrl and the count", {0x1D, 0x46, 0xFA}, 1, 0x7A, 1, 1},
    {"ctrl and scroll lock three times", {0x1D, 0x46, 0xC6, 0x46, 0xC6, 0x46}, 1, 0x46, 1, 3},
    {"with acknowledges between",
     {0x1D, 0xFA, 0x46, 0xFA, 0xC6, 0x46, 0xFE, 0xC6, 0xFA, 0x46},
     1,
     0x46,
     1,
     3},
    {"held scroll lock repeats count", {0x1D, 0x46, 0x46, 0x46, 0x46}, 1, 0x46, 1, 4},
    {"another key resets the count", {0x1D, 0x46, 0x1E, 0x46}, 1, 0x46, 1, 1},
    {"scroll lock without ctrl", {0x46, 0xC6, 0x46}, 1, 0x46, 0, 0},
    {"releasing ctrl resets", {0x1D, 0x46, 0x9D, 0x1D, 0x46}, 1, 0x46, 1, 1},
    {"repeated ctrl make resets", {0x1D, 0x46, 0xC6, 0x46, 0x1D}, 1, 0x1D, 1, 0},
    {"ctrl break alone", {0x1D, 0x46, 0x9D}, 0, 0x1D, 0, 0},
    {"extended prefix", {0xE0}, 0, 0x60, 0, 0},
    {"extended prefix resets the count", {0x1D, 0x46, 0xE0}, 0, 0x60, 1, 0},
    {"right ctrl counts as ctrl", {0xE0, 0x1D, 0x46, 0xC6, 0x46}, 1, 0x46, 1, 2},
    // Past two the count stays: releasing Ctrl or another key no longer resets it, and a
    // Scroll Lock make adds one only while Ctrl is down. At two the old rules still hold.
    {"two then ctrl released resets", {0x1D, 0x46, 0xC6, 0x46, 0xC6, 0x9D}, 0, 0x1D, 0, 0},
    {"two then another key resets", {0x1D, 0x46, 0xC6, 0x46, 0xC6, 0x1E}, 1, 0x1E, 1, 0},
    {"three then ctrl released stays", {0x1D, 0x46, 0xC6, 0x46, 0xC6, 0x46, 0x9D}, 0, 0x1D, 0, 3},
    {"three then another key stays",
     {0x1D, 0x46, 0xC6, 0x46, 0xC6, 0x46, 0xC6, 0x1E, 0x9E},
     0,
     0x1E,
     1,
     3},
    {"three then ctrl repeat and prefix stay",
     {0x1D, 0x46, 0x46, 0x46, 0x1D, 0xE0, 0x46},
     1,
     0x46,
     1,
     4},
    {"three then scroll lock without ctrl", {0x1D, 0x46, 0x46, 0x46, 0x9D, 0x46}, 1, 0x46, 0, 3},
    {"scan code 7Fh", {0x7F}, 1, 0x7F, 0, 0},
    {"byte 80h", {0x80}, 0, 0x00, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Sequence; a failing row then shows its label instead of a dump of the struct's bytes.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.what;
}

class KeyboardHookBytes : public testing::TestWithParam<Sequence> {};

TEST_P(KeyboardHookBytes, LeaveTheKeyState) {
    const Sequence& s = GetParam();
    ProgramMachine pm;
    // The bytes are queued before run, with the first due at 10 ms, so the hook has to be
    // installed by then.
    pm.tm.bytes_at_ms(10, s.bytes);
    pm.tm.run([&] {
        fill_delay_table(2300);
        install_keyboard_hook();
        // Allows 5 ms for each byte and 20 ms of slack: the ten-byte row runs until 80 ms. A
        // longer row gets more time by itself.
        run_for_ms(pm.tm.machine(), 10 + 5 * static_cast<std::int64_t>(s.bytes.size()) + 20);
    });
    EXPECT_EQ(key_state.key_down, s.key_down);
    EXPECT_EQ(key_state.scan_code, s.scan_code);
    EXPECT_EQ(key_state.ctrl_down, s.ctrl_down);
    EXPECT_EQ(key_state.exit_count, s.exit_count);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyboardHookBytes, testing::ValuesIn(SEQUENCES),
                         [](const testing::TestParamInfo<Sequence>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants each one unique, so two labels must differ in more
                             // than punctuation. "byte 80h" becomes byte_80h.
                             std::string name;
                             for (const char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A waiting loop takes a key by clearing key_down itself; the later break code must then not look
// like a new key, yet still be recorded in scan_code.
TEST(KeyboardHook, ALoopTakingTheKeyThenSeesOnlyNewBytes) {
    ProgramMachine pm;
    pm.tm.bytes_at_ms(10, {0x1E});
    pm.tm.bytes_at_ms(40, {0x9E});
    bool taken = false;
    std::uint16_t after_break = 0;
    pm.tm.run([&] {
        fill_delay_table(2300);
        install_keyboard_hook();
        while (key_state.key_down == 0) pc::count_passes(100);
        taken = key_state.scan_code == 0x1E;
        key_state.key_down = 0;
        // The hook clears bit 7 of what it stores, so it can never leave FFh. Finding 1Eh later
        // proves that the break code was handled after this line.
        key_state.scan_code = 0xFF;
        run_for_ms(pm.tm.machine(), 60);
        after_break = key_state.scan_code;
    });
    EXPECT_TRUE(taken);
    EXPECT_EQ(key_state.key_down, 0);
    EXPECT_EQ(after_break, 0x1E);  // the break code's byte with bit 7 cleared
}

TEST(KeyboardHook, PortTrafficOfOneInterruptInOrder) {
    // Port 61h as found: speaker off, speaker sounding, acknowledge bit left set.
    for (const std::uint8_t found : {std::uint8_t{0x00}, std::uint8_t{0x03}, std::uint8_t{0x81}}) {
        SCOPED_TRACE(testing::Message() << "port 61h " << int{found});
        ProgramMachine pm;
        pm.tm.bytes_at_ms(10, {0x1E});
        pm.tm.run([&] {
            fill_delay_table(2300);
            // Port 61h is set before tracing starts, so this write is not mistaken for one of the
            // handler's.
            pc::outp(0x61, found);
            install_keyboard_hook();
            pm.tm.trace_on();
            run_for_ms(pm.tm.machine(), 20);
        });
        std::vector<app_test::TraceEvent> handler;
        // Keeps what follows the first irq event up to and including the write to port 20h that
        // ends the interrupt; the irq events themselves are dropped.
        bool inside = false;
        for (const auto& e : app_test::events(pm.tm.trace_lines())) {
            if (e.ev == "irq") inside = true;
            if (inside && e.ev != "irq") handler.push_back(e);
            if (inside && e.ev == "out" && e.num("port") == 0x20) break;
        }
        const std::vector<std::string> kinds = {"sti",  "in",   "wait", "in",   "wait", "out",
                                                "wait", "wait", "out",  "wait", "out"};
        // Must be an ASSERT: the checks below index up to handler[10] and would read past the end
        // of a shorter trace.
        ASSERT_EQ(handler.size(), kinds.size()) << testing::PrintToString(pm.tm.trace_lines());
        for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(handler[i].ev, kinds[i]) << i;
        EXPECT_EQ(handler[1].num("port"), 0x60);
        EXPECT_EQ(handler[1].num("value"), 0x1E);
        EXPECT_EQ(handler[3].num("port"), 0x61);
        EXPECT_EQ(handler[3].num("value"), found);
        EXPECT_EQ(handler[5].num("port"), 0x61);
        // The acknowledge pulse raises bits 7 and 1 over the value found: 00h gives 82h, while 03h
        // and 81h both give 83h.
        EXPECT_EQ(handler[5].num("value"), found | 0x82);
        EXPECT_EQ(handler[8].num("port"), 0x61);
        // The second write puts back the value found with bit 7 low, so the speaker bits survive:
        // 03h stays 03h, and 81h becomes 01h.
        EXPECT_EQ(handler[8].num("value"), found & 0x7F);
        EXPECT_EQ(handler[10].num("value"), 0x20);
        for (const std::size_t i : {2u, 4u, 6u, 7u, 9u})
            EXPECT_EQ(handler[i].num("passes"), 12) << i;
    }
}

// The first key falls at 10 to 30 ms, while the hook is in place; the hook goes at 80 ms, and the
// second key at 110 to 130 ms must reach the BIOS.
TEST(KeyboardHook, InstalledHookKeepsKeysFromTheBiosAndRemovalGivesThemBack) {
    ProgramMachine pm;
    pm.tm.press_at_ms(10, {0x1E});
    pm.tm.release_at_ms(30, {0x9E});
    pm.tm.press_at_ms(110, {0x30});
    pm.tm.release_at_ms(130, {0xB0});
    // Starts as true so that the test fails if the body never gets as far as the check.
    bool bios_saw_first = true;
    std::optional<std::uint16_t> bios_second;
    pc::Handler during = nullptr;
    pc::Handler before = nullptr;
    // Tracing starts before run so that the vector change made by the install is recorded as well
    // as the one made by the removal.
    pm.tm.trace_on();
    pm.tm.run([&] {
        fill_delay_table(2300);
        before = pc::get_vector(9);
        // A stale key from before the install; installing must clear it, or the program would see
        // a key nobody pressed.
        key_state.key_down = 1;
        install_keyboard_hook();
        during = pc::get_vector(9);
        EXPECT_EQ(key_state.key_down, 0);
        EXPECT_TRUE(keyboard_hook_installed());
        run_for_ms(pm.tm.machine(), 80);
        bios_saw_first = pc::bios_key_status(0x10).has_value();
        remove_keyboard_hook();
        EXPECT_EQ(pc::get_vector(9), before);
        EXPECT_FALSE(keyboard_hook_installed());
        remove_keyboard_hook();  // once removed, nothing more is set
        run_for_ms(pm.tm.machine(), 160);
        bios_second = pc::bios_key_status(0x10);
    });
    EXPECT_EQ(during, &keyboard_hook);
    EXPECT_FALSE(bios_saw_first);
    ASSERT_TRUE(bios_second.has_value());
    // The BIOS key word holds the scan code in its high byte and the character in its low byte.
    EXPECT_EQ(*bios_second >> 8, 0x30);
    const auto vectors = app_test::only(app_test::events(pm.tm.trace_lines()), {"vector"});
    // Exactly two changes, one install and one removal: a second removal that wrote the vector
    // again would make it three.
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_EQ(vectors[0].str("owner"), "program");
    EXPECT_EQ(vectors[1].str("owner"), "bios");
}

}  // namespace
