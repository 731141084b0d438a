// Desktop keys: USB usages to set-1 bytes, and terminal bytes to key strokes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/keyboard/keymap.h"
#include "host/desktop/keyboard/layout_setting.h"
#include "host/desktop/terminal/terminal_keys.h"
#include "input/scan_table.h"
#include "pc/seam.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A span has no comparison of its own, so the bytes are copied into a vector that EXPECT_EQ can
// compare and print.
Bytes to_vector(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

struct UsageCase {
    int usage;
    Bytes make;
    Bytes brk;
};

TEST(DesktopKeymap, UsagesGiveTheirMakeAndBreakBytes) {
    // The last byte of a break is the make byte with 80h added, as 1E gives 9E, while an E0 prefix
    // stays as it is. Print Screen sends two prefixed codes and releases them in reverse order.
    // Pause sends its make and break together on the press, which leaves nothing for the release.
    const UsageCase cases[] = {
        {4, {0x1E}, {0x9E}},                                       // A
        {41, {0x01}, {0x81}},                                      // Esc
        {57, {0x3A}, {0xBA}},                                      // Caps Lock
        {71, {0x46}, {0xC6}},                                      // Scroll Lock
        {82, {0xE0, 0x48}, {0xE0, 0xC8}},                          // Up
        {88, {0xE0, 0x1C}, {0xE0, 0x9C}},                          // keypad Enter
        {228, {0xE0, 0x1D}, {0xE0, 0x9D}},                         // right Ctrl
        {230, {0xE0, 0x38}, {0xE0, 0xB8}},                         // right Alt
        {70, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},  // Print Screen
        {72, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},            // Pause: nothing on release
        {144, {0xF2}, {}},                                         // a language key: make only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        auto key = desktop::set1_for_usage(c.usage);
        // The key is read through the pointer below, so a usage without a key has to end the test
        // here.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(to_vector(key->make.bytes()), c.make);
        EXPECT_EQ(to_vector(key->brk.bytes()), c.brk);
    }
}

TEST(DesktopKeymap, UsagesAPcKeyboardLacksGiveNothing) {
    // Besides gaps in the table, the values include a negative one and one above 255, so the
    // number must be checked before it is used as an index.
    for (int usage : {0, 1, 3, 130, 200, 223, 252, 300, -5}) {
        EXPECT_FALSE(desktop::set1_for_usage(usage).has_value()) << usage;
    }
}

TEST(DesktopKeymap, PauseDoesNotRepeat) {
    EXPECT_FALSE(desktop::set1_for_usage(72)->repeats);
    EXPECT_TRUE(desktop::set1_for_usage(4)->repeats);
}

// --- terminal ---

using desktop::TermStroke;

// Feeds one text to a fresh parser. It never calls expire, so an escape left waiting at the end of
// the text would not show up in the result.
std::vector<TermStroke> parse(std::string_view text, std::int64_t t_ns = 0) {
    desktop::TerminalKeyParser p;
    std::vector<TermStroke> out;
    p.feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, t_ns, out);
    return out;
}

// A stroke is a scan code followed by the flags Shift, Ctrl, Alt and AltGr, with those left out
// being false. For keys with a prefix the E0 is the high byte, so E048 is Up.
struct TermCase {
    std::string_view bytes;
    std::vector<TermStroke> strokes;
};

TEST(DesktopTerminalKeys, SequencesGiveTheirKeys) {
    // In the long sequences the number after the semicolon is 1 plus the modifiers, with Shift 1
    // and Ctrl 4: 2 means Shift and 5 means Ctrl. A control byte gives the letter at its place in
    // the alphabet, so 03 is C.
    const TermCase cases[] = {
        {"a", {{0x1E}}},
        {"A", {{0x1E, true}}},
        {"!", {{0x02, true}}},
        {"\r", {{0x1C}}},
        {"\x7f", {{0x0E}}},  // DEL is Backspace
        {"\x08", {{0x0E}}},
        {"\x03", {{0x2E, false, true}}},  // Ctrl+C as a byte
        {"\x1b[A", {{0xE048}}},
        {"\x1bOB", {{0xE050}}},
        {"\x1b[3~", {{0xE053}}},
        {"\x1b[5~", {{0xE049}}},
        {"\x1bOP", {{0x3B}}},                     // F1
        {"\x1b[15~", {{0x3F}}},                   // F5
        {"\x1b[24~", {{0x58}}},                   // F12
        {"\x1b[[B", {{0x3C}}},                    // the Linux console's F2
        {"\x1b[1;5C", {{0xE04D, false, true}}},   // Ctrl+Right
        {"\x1b[1;2H", {{0xE047, true}}},          // Shift+Home
        {"\x1bx", {{0x2D, false, false, true}}},  // Alt+x
        {"\x1b[Z", {{0x0F, true}}},               // Shift+Tab
        {"\x1b[99~", {}},                         // unknown: nothing
        {"\xc3\xa9z", {{0x2C}}},                  // a UTF-8 letter types nothing, what follows does
        {"ab\x1b[Dc", {{0x1E}, {0x30}, {0xE04B}, {0x2E}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(parse(c.bytes), c.strokes);
    }
}

// An escape byte may be the key or the start of a sequence, so the parser holds it until a
// deadline counted from its arrival. One nanosecond before that nothing comes out; at the deadline
// itself the key does, and the deadline is cleared.
TEST(DesktopTerminalKeys, ALoneEscapeIsAKeyOnlyAfterTheTimeout) {
    desktop::TerminalKeyParser p;
    std::vector<TermStroke> out;
    const std::uint8_t esc = 0x1B;
    p.feed({&esc, 1}, 1'000, out);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(p.deadline_ns().has_value());
    p.expire(1'000 + desktop::kLoneEscapeTimeout_ns - 1, out);
    EXPECT_TRUE(out.empty());
    p.expire(1'000 + desktop::kLoneEscapeTimeout_ns, out);
    EXPECT_EQ(out, (std::vector<TermStroke>{{0x01}}));
    EXPECT_FALSE(p.deadline_ns().has_value());
}

TEST(DesktopTerminalKeys, ASequenceSplitAcrossReadsIsStillOneKey) {
    desktop::TerminalKeyParser p;
    std::vector<TermStroke> out;
    const std::uint8_t part1[] = {0x1B, '['};
    const std::uint8_t part2[] = {'B'};
    p.feed(part1, 0, out);
    // The rest comes 10 ms later through the same parser, which has kept the unfinished sequence
    // between the two calls.
    p.feed(part2, 10'000'000, out);
    EXPECT_EQ(out, (std::vector<TermStroke>{{0xE050}}));
}

// The second escape must not turn the first into an Alt stroke. The strokes are compared after
// expire, since the last escape may still be waiting for more bytes.
TEST(DesktopTerminalKeys, EscapeEscapeIsTwoEscapeKeys) {
    desktop::TerminalKeyParser p;
    std::vector<TermStroke> out;
    const std::uint8_t two[] = {0x1B, 0x1B};
    p.feed(two, 0, out);
    p.expire(desktop::kLoneEscapeTimeout_ns, out);
    EXPECT_EQ(out, (std::vector<TermStroke>{{0x01}, {0x01}}));
}

// A line pasted into the terminal, read back through the BIOS as the path prompt reads it.
std::string read_pasted_line(std::string_view pasted, bool through_queue) {
    test::TestMachine tm;
    desktop::TerminalKeyParser parser;
    std::vector<desktop::TermStroke> strokes;
    parser.feed({reinterpret_cast<const std::uint8_t*>(pasted.data()), pasted.size()}, 0, strokes);
    desktop::StrokeQueue queue;
    // The callbacks hold references to the strokes and the queue, so both are declared before the
    // run and outlive it. With through_queue false the queue stays empty and the regular feeding
    // has nothing to send.
    tm.at_ms(100, [&](pc::Machine& m) {
        for (const auto& s : strokes) {
            if (through_queue) {
                queue.push(s);
            } else {
                desktop::post_stroke(m, s);  // the whole burst into the keyboard at once
            }
        }
    });
    // The desktop host's deadlines, every 4 ms.
    for (int t = 100; t < 2000; t += 4) tm.at_ms(t, [&](pc::Machine& m) { queue.feed(m); });
    std::string line;
    tm.run([&] {
        for (;;) {
            // The low byte of the BIOS result is the character; the scan code in the high byte is
            // dropped. Enter ends the line and is not added to it.
            const auto key = static_cast<char>(pc::bios_key_read(0x10) & 0xFF);
            if (key == '\r') return;
            line += key;
        }
    });
    return line;
}

TEST(DesktopStrokeQueue, APastedLineArrivesWholeWithItsEnter) {
    const std::string path = "/home/me/fonts/JOX 2.2";  // shifted characters too
    EXPECT_EQ(read_pasted_line(path + "\r", true), path);
    // What the queue is for: the same burst given at once overflows the keyboard.
    EXPECT_LT(read_pasted_line(path + "\r", false).size(), path.size());
}

// The machine does not run here, so bytes given to the keyboard stay unsent. The first feed sends
// one stroke, which is two bytes, 1E for the press and 9E for the release. The second feed finds
// them waiting and must add nothing.
TEST(DesktopStrokeQueue, HoldsUpTo256StrokesAndFeedsOnlyAnIdleKeyboard) {
    desktop::StrokeQueue queue;
    const desktop::TermStroke a{0x1E};
    for (std::size_t i = 0; i < desktop::StrokeQueue::kMaxStrokes; ++i) {
        ASSERT_TRUE(queue.push(a));
    }
    EXPECT_FALSE(queue.push(a));
    test::TestMachine tm;
    EXPECT_TRUE(queue.feed(tm.machine()));
    EXPECT_EQ(tm.machine().keyboard_unsent(), 2u);
    EXPECT_FALSE(queue.feed(tm.machine()));  // the last stroke's bytes are still on their way
    EXPECT_EQ(tm.machine().keyboard_unsent(), 2u);
}

}  // namespace

namespace {

// Builds the tables of a layout once, starting from the US table, and keeps them for the life of
// the program. The parser is given a pointer to them, so they must not be a local copy.
const layout::Tables& tables_of(const char* name) {
    static std::map<std::string, layout::Tables> cache;  // references stay valid
    if (const auto it = cache.find(name); it != cache.end()) return it->second;
    layout::Built built = layout::build_tables(
        *layout::parse_layout_name(name),
        std::span<const char, layout::kTableSize>(US_SCAN_CHAR_TABLE, layout::kTableSize));
    EXPECT_TRUE(built.tables) << built.error;
    return cache.emplace(name, *built.tables).first->second;
}

TEST(DesktopTerminalKeys, CharactersBecomeStrokesOfTheLayout) {
    struct Case {
        const char* layout;
        std::string_view bytes;
        std::vector<TermStroke> strokes;
    };
    // Codes name the place of a key and not its US letter: 15 is where a US keyboard has Y, and on
    // the German one that key types z. Ctrl and Alt follow the layout as well, so byte 1A, the
    // 26th letter, also gives 15.
    const Case cases[] = {
        // QWERTZ: a z typed at the terminal is the key marked Z; Y with Shift.
        {"de", "z", {{0x15}}},
        {"de", "Y", {{0x2C, true}}},
        {"de", "\xc3\xb6", {{0x27}}},  // ö
        {"de", "\xc3\x96", {{0x27, true}}},
        {"de", "@", {{0x10, false, false, false, true}}},  // AltGr+Q
        {"de", "\x1a", {{0x15, false, true}}},             // Ctrl+Z: the key marked Z
        {"de", "\x1bz", {{0x15, false, false, true}}},     // Alt+z
        {"de", "\x1b[A", {{0xE048}}},                      // keys, not characters: as before
        {"de", "\xe2\x82\xac", {}},                        // €: no code page 437 form
        // AZERTY: é on its own key, the digits with Shift.
        {"fr", "\xc3\xa9", {{0x03}}},
        {"fr", "1", {{0x02, true}}},
        {"fr", "a", {{0x10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + testing::PrintToString(std::string(c.bytes)));
        desktop::TerminalKeyParser p;
        // The layout has to be set before the first bytes are fed, as it decides which key a
        // character stands for. Without one, the bytes of é gave no stroke in the test further up.
        p.set_layout(&tables_of(c.layout));
        std::vector<TermStroke> out;
        p.feed({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, 0, out);
        EXPECT_EQ(out, c.strokes);
    }
}

TEST(DesktopLayoutSetting, TheFirstConfiguredLayoutIsTaken) {
    using layout::LayoutName;
    // The layout and variant lists go together by position: "de,us" with "nodeadkeys," gives de
    // with nodeadkeys. Either kind of quote is removed from a value.
    const auto keyboard = desktop::parse_default_keyboard(
        "# KEYBOARD CONFIGURATION FILE\n"
        "XKBMODEL=\"pc105\"\n"
        "XKBLAYOUT=\"de,us\"\n"
        "XKBVARIANT=\"nodeadkeys,\"\n"
        "XKBOPTIONS='grp:alt_shift_toggle'\n"
        "BACKSPACE=\"guess\"\n");
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->name, (LayoutName{"de", "nodeadkeys"}));
    EXPECT_EQ(keyboard->options, "grp:alt_shift_toggle");
    EXPECT_FALSE(desktop::parse_default_keyboard("XKBMODEL=pc105\n"));
    // The value does not have the form of a layout name, so the result is empty, just as when the
    // setting is absent.
    EXPECT_FALSE(desktop::parse_default_keyboard("XKBLAYOUT=\"$(rm -rf /)\"\n"));
    EXPECT_EQ(desktop::first_layout("fr", ""), (LayoutName{"fr", ""}));
    EXPECT_EQ(desktop::first_layout(" gb , us", ""), (LayoutName{"gb", ""}));
    // A variant alone names no keyboard, so without a layout there is no result.
    EXPECT_FALSE(desktop::first_layout("", "intl"));

    EXPECT_EQ(desktop::parse_gnome_sources("[('xkb', 'de+nodeadkeys'), ('xkb', 'us')]\n"),
              (LayoutName{"de", "nodeadkeys"}));
    // Sources of another kind than xkb are passed over, so the first xkb entry counts even when it
    // is second in the list. In the entry above, the plus sign parts the layout from its variant.
    EXPECT_EQ(desktop::parse_gnome_sources("[('ibus', 'anthy'), ('xkb', 'fr')]"),
              (LayoutName{"fr", ""}));
    EXPECT_FALSE(desktop::parse_gnome_sources("@a(ss) []"));
    EXPECT_FALSE(desktop::parse_gnome_sources(""));
}

}  // namespace
