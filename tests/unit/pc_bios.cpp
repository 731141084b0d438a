// The BIOS keyboard handler's translation, its flags and buffer, and services 00h-11h.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/machine_impl.h"
#include "pc/seam.h"
#include "support/test_machine.h"

namespace {

using pc::Bios;
using test::TestMachine;

// One row of the translation table: the bytes a keyboard sends, and each key word a read service
// must then hand back. A key word has the scan code in its high byte and the character in its low
// byte, so 0x1E61 is the A key giving 'a'.
struct KeyCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold letters,
    // digits and underscores only.
    const char* name;
    // The flag byte the BIOS starts with: 0x40 is Caps Lock on, 0x20 Num Lock on.
    std::uint8_t lock_flags;
    // A release is the press code with 0x80 added, and 0xE0 comes before the codes of the grey
    // keys.
    std::vector<std::uint8_t> bytes;
    // The service decides how a grey key reads: after 0xE0, 0x48 service 10h gives 0x48E0 but
    // service 00h gives 0x4800.
    std::uint8_t fn;
    std::vector<std::uint16_t> keys;  // what the service reads, in order
};

class PcBiosKeys : public ::testing::TestWithParam<KeyCase> {};

// All bytes go in before the first key is taken, so a row must not store more than the buffer's
// fifteen keys. Reading goes on until the buffer is empty, which makes a surplus key fail the row
// just as a missing one does.
TEST_P(PcBiosKeys, TranslateScanCodes) {
    const KeyCase& c = GetParam();
    Bios bios(true, c.lock_flags);
    for (std::uint8_t b : c.bytes) bios.handle_scan_code(b);
    std::vector<std::uint16_t> keys;
    while (auto key = bios.take_key(c.fn)) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
}

// In caps_letters_only, for example, Caps Lock makes 0x1E an 'A', leaves 0x02 a '1', and with
// Shift held turns 0x1E back into 'a'. A code that stores nothing simply has no entry:
// keypad_cursor sends three codes and expects two keys, as 0x4C without Num Lock gives none.
INSTANTIATE_TEST_SUITE_P(
    UsLayout, PcBiosKeys,
    ::testing::Values(
        KeyCase{"letter", 0, {0x1E, 0x9E}, 0x00, {0x1E61}},
        KeyCase{"shifted_letter", 0, {0x2A, 0x1E, 0x9E, 0xAA, 0x1E}, 0x00, {0x1E41, 0x1E61}},
        KeyCase{"right_shift_symbol", 0, {0x36, 0x2B, 0x03}, 0x00, {0x2B7C, 0x0340}},
        KeyCase{
            "caps_letters_only", 0x40, {0x1E, 0x02, 0x2A, 0x1E}, 0x00, {0x1E41, 0x0231, 0x1E61}},
        KeyCase{"ctrl_letters", 0, {0x1D, 0x1E, 0x2C, 0x9D, 0x1E}, 0x00, {0x1E01, 0x2C1A, 0x1E61}},
        KeyCase{"ctrl_enter_and_backspace", 0, {0x1D, 0x1C, 0x0E}, 0x00, {0x1C0A, 0x0E7F}},
        KeyCase{
            "right_ctrl_letter", 0, {0xE0, 0x1D, 0x2E, 0xE0, 0x9D, 0x2E}, 0x00, {0x2E03, 0x2E63}},
        KeyCase{"plain_controls",
                0,
                {0x0E, 0x01, 0x1C, 0x39, 0x0F},
                0x00,
                {0x0E08, 0x011B, 0x1C0D, 0x3920, 0x0F09}},
        KeyCase{"function_keys", 0, {0x3B, 0x2A, 0x44, 0xAA, 0x57}, 0x10, {0x3B00, 0x5D00, 0x8500}},
        KeyCase{"alt_letter_and_digit",
                0,
                {0x38, 0x1E, 0x02, 0xB8, 0x1E},
                0x00,
                {0x1E00, 0x7800, 0x1E61}},
        KeyCase{"grey_up_enhanced", 0, {0xE0, 0x48, 0xE0, 0xC8}, 0x10, {0x48E0}},
        KeyCase{"grey_up_standard", 0, {0xE0, 0x48}, 0x00, {0x4800}},
        KeyCase{"grey_enter_enhanced", 0, {0xE0, 0x1C, 0xE0, 0x35}, 0x10, {0xE00D, 0xE02F}},
        KeyCase{"grey_enter_standard", 0, {0xE0, 0x1C, 0xE0, 0x35}, 0x00, {0x1C0D, 0x352F}},
        KeyCase{"keypad_num_lock", 0x20, {0x47, 0x53, 0x4A}, 0x00, {0x4737, 0x532E, 0x4A2D}},
        KeyCase{"keypad_cursor", 0, {0x47, 0x4C, 0x4E}, 0x00, {0x4700, 0x4E2B}},
        KeyCase{"pause_sequence_skipped",
                0,
                {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E},
                0x00,
                {0x1E61}},
        KeyCase{"print_screen_and_fake_shifts_skipped",
                0,
                {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA, 0x1E},
                0x00,
                {0x1E61}},
        KeyCase{"no_reboot_no_break", 0, {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0x46}, 0x10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcBios, LockKeysToggleOncePerPressNotOnRepeats) {
    Bios bios(true, 0x20);
    // Reads the byte afresh at each call, so every check sees the state after the codes before it.
    auto flags = [&] { return bios.peek(Bios::kKeyboardFlags); };
    bios.handle_scan_code(0x3A);  // Caps on
    bios.handle_scan_code(0x3A);  // typematic repeat: no change
    bios.handle_scan_code(0x3A);
    EXPECT_EQ(flags(), 0x60);
    bios.handle_scan_code(0xBA);
    // Toggles again only because the release 0xBA came first; without it this would count as one
    // more repeat.
    bios.handle_scan_code(0x3A);  // a new press: Caps off
    EXPECT_EQ(flags(), 0x20);
    bios.handle_scan_code(0x45);  // Num off
    bios.handle_scan_code(0x46);  // Scroll on
    EXPECT_EQ(flags(), 0x10);
    bios.handle_scan_code(0x2A);
    EXPECT_EQ(flags(), 0x12);  // left Shift held
    bios.handle_scan_code(0xAA);
    EXPECT_EQ(flags(), 0x10);
    EXPECT_FALSE(bios.take_key(0x10).has_value());  // lock keys store no key
}

TEST(PcBios, CtrlStaysWhileEitherCtrlIsHeld) {
    Bios bios(true, 0);
    bios.handle_scan_code(0x1D);
    bios.handle_scan_code(0xE0);
    bios.handle_scan_code(0x1D);
    bios.handle_scan_code(0x9D);  // left up, right still down
    // Masked, because other bits of this byte have no part in the check.
    EXPECT_EQ(bios.peek(Bios::kKeyboardFlags) & Bios::kCtrl, Bios::kCtrl);
    bios.handle_scan_code(0xE0);
    bios.handle_scan_code(0x9D);
    EXPECT_EQ(bios.peek(Bios::kKeyboardFlags) & Bios::kCtrl, 0);
}

// Seventeen letters are pressed and none is read meanwhile, so the last two, h and j, find the
// buffer full.
TEST(PcBios, BufferHoldsFifteenKeysAndDropsTheRest) {
    Bios bios(true, 0);
    const std::uint8_t letters[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                    0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24};
    for (std::uint8_t s : letters) bios.handle_scan_code(s);
    std::string got;
    while (auto key = bios.take_key(0x00)) got += static_cast<char>(*key & 0xFF);
    EXPECT_EQ(got, "qwertyuiopasdfg");
    // The buffer keeps working after wrapping round.
    bios.handle_scan_code(0x2C);
    // The next key is z and not h: keys that found no room are lost, not held back for later.
    EXPECT_EQ(bios.take_key(0x00), std::optional<std::uint16_t>(0x2C7A));
}

TEST(PcBios, SpoiledBufferPointersReadAsEmptyAndHeal) {
    Bios bios(true, 0);
    // Only the low byte of the head pointer is overwritten, as a program writing to the data area
    // could do.
    bios.poke(Bios::kBufferHead, 0x01);  // odd, outside the buffer
    EXPECT_FALSE(bios.key_waiting(0x00).has_value());
    bios.handle_scan_code(0x1E);
    EXPECT_EQ(bios.take_key(0x00), std::optional<std::uint16_t>(0x1E61));
    // A read past the end gives 0 instead of touching memory outside the area.
    EXPECT_EQ(bios.peek(0x200), 0);  // beyond the data area
}

// Bit 0x10 at offset 0x96 reports the enhanced keyboard and offset 0x17 holds the lock flags. What
// the program writes there is what the machine reports after the run, here 0x20 in place of the
// configured 0x70.
TEST(PcBios, DataAreaFromTheConfiguration) {
    pc::MachineConfig config;
    config.enhanced_keyboard = false;
    config.lock_flags = 0x70;
    TestMachine tm(config);
    tm.run([] {
        EXPECT_EQ(pc::peek(0x96) & 0x10, 0);
        EXPECT_EQ(pc::peek(0x17), 0x70);
        pc::poke(0x17, 0x20);
    });
    EXPECT_EQ(tm.machine().bios_lock_flags(), 0x20);
    TestMachine enhanced;
    enhanced.run([] { EXPECT_EQ(pc::peek(0x96) & 0x10, 0x10); });
}

// The key arrives through the keyboard interrupt, so a read that left interrupts off would never
// see it. The read turns them on while it waits and restores the caller's setting before it
// returns.
TEST(PcBios, KeyReadWaitsForAKeyWithInterruptsOnAndPutsTheFlagBack) {
    TestMachine tm;
    tm.press_at_ms(500, {0x1E});
    tm.release_at_ms(560, {0x9E});
    tm.run([&] {
        EXPECT_FALSE(pc::bios_key_status(0x11).has_value());
        pc::disable_interrupts();
        EXPECT_EQ(pc::bios_key_read(0x10), 0x1E61);
        // The lower bound shows that the read really waited for the press; the upper one that it
        // ended well before the release at 560 ms.
        EXPECT_GE(tm.now_ms(), 500);
        EXPECT_LT(tm.now_ms(), 510);
        EXPECT_FALSE(tm.machine().impl().pic.interrupts_enabled);
        EXPECT_FALSE(pc::bios_key_status(0x01).has_value());
    });
}

TEST(PcBios, KeyStatusLeavesTheKeyInTheBuffer) {
    TestMachine tm;
    tm.press_at_ms(10, {0x30});
    // The passes counted in the polling loop move virtual time on to the press at 10 ms.
    tm.run([] {
        while (!pc::bios_key_status(0x01)) pc::count_passes(100);
        EXPECT_EQ(pc::bios_key_status(0x01), std::optional<std::uint16_t>(0x3062));
        EXPECT_EQ(pc::bios_key_read(0x00), 0x3062);
        EXPECT_FALSE(pc::bios_key_status(0x01).has_value());
    });
}

// The read never returns here: the host ends the program at 3000 ms, and the run then gives 124.
TEST(PcBios, KeyReadWithNoInputLeftEndsAtTheHostsEndTime) {
    TestMachine tm({}, 3000);
    int code = tm.run([] { pc::bios_key_read(0x00); });
    EXPECT_EQ(code, 124);
    EXPECT_EQ(tm.now_ms(), 3000);
}

TEST(PcBios, KeysGoToTheProgramsHandlerOnceItOwnsTheVector) {
    // Static, so that the handler below can count in it without capturing anything.
    static int taken = 0;
    // The initializer runs once per process, so a repeated test needs this reset.
    taken = 0;
    TestMachine tm({}, 2000);
    tm.press_at_ms(100, {0x1E});
    tm.release_at_ms(160, {0x9E});
    int code = tm.run([] {
        pc::set_vector(9, [] {
            pc::inp(0x60);
            ++taken;
            // Ends the interrupt at the controller; without it the release would not get through
            // after the press.
            pc::outp(0x20, 0x20);
        });
        pc::bios_key_read(0x10);  // the BIOS never sees the key
    });
    EXPECT_EQ(code, 124);
    // One interrupt for the press and one for the release.
    EXPECT_EQ(taken, 2);
}

TEST(PcBios, ConsoleReadGivesZeroThenTheScanCodeForExtendedKeys) {
    TestMachine tm;
    tm.press_at_ms(10, {0x3B});  // F1
    tm.press_at_ms(20, {0x1E});
    tm.run([] {
        EXPECT_EQ(pc::dos::console_read(), 0);
        // The 'a' is not due until 20 ms, so what is waiting here is the second half of F1, its
        // scan code.
        EXPECT_TRUE(pc::dos::console_status());
        EXPECT_EQ(pc::dos::console_read(), 0x3B);
        EXPECT_EQ(pc::dos::console_read(), 'a');
        // A plain key gives its character alone, with no scan code to follow.
        EXPECT_FALSE(pc::dos::console_status());
    });
}

}  // namespace
