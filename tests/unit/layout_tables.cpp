// Keyboard layouts from the system's keyboard data: the typing screen's table, the BIOS's
// characters at each level, the strokes that type a character, the magic name's letters.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/run_settings.h"
#include "host/layout/layout.h"
#include "host/layout/words.h"
#include "input/scan_table.h"
#include "pc/bios.h"

namespace {

using layout::LayoutName;

// The US keyboard's table, written out: what every layout starts from.
constexpr char kUsTable[] =
    "~~1234567890-=~~QWERTYUIOP[]~~ASDFGHJKL;'`~\\ZXCVBNM<>?~~~@~1234567890~~789-456+1230."
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

std::span<const char, layout::kTableSize> us() {
    return std::span<const char, layout::kTableSize>(US_SCAN_CHAR_TABLE, layout::kTableSize);
}

const layout::Tables& tables_of(const std::string& text) {
    static std::map<std::string, layout::Tables> cache;  // references stay valid
    if (const auto it = cache.find(text); it != cache.end()) return it->second;
    const auto name = layout::parse_layout_name(text);
    EXPECT_TRUE(name) << text;
    layout::Built built = layout::build_tables(*name, us());
    EXPECT_TRUE(built.tables) << built.error;
    return cache.emplace(text, built.tables ? *built.tables : layout::us_tables(us()))
        .first->second;
}

TEST(LayoutTables, UsIsTheUsTableByteForByte) {
    ASSERT_EQ(std::strlen(kUsTable), 160u);
    EXPECT_EQ(std::string(US_SCAN_CHAR_TABLE), kUsTable);
    EXPECT_EQ(std::string(ScanCharTable), kUsTable);  // until a host hands one over
    const layout::Tables& t = tables_of("us");
    EXPECT_EQ(std::string(t.scan_chars.begin(), t.scan_chars.end()), kUsTable);
    EXPECT_FALSE(t.bios) << "us keeps the BIOS's own table";
    // Built through the keyboard data (the same keys under another name): the same.
    const layout::Tables& basic = tables_of("us:basic");
    EXPECT_EQ(std::string(basic.scan_chars.begin(), basic.scan_chars.end()), kUsTable);
    EXPECT_TRUE(basic.bios);
}

struct TableCase {
    const char* layout;
    std::uint8_t scan;
    unsigned char ch;
};

TEST(LayoutTables, KeysGiveTheirLayoutsCharacters) {
    const TableCase cases[] = {
        // us: the table as it is; no ISO key.
        {"us", 0x15, 'Y'},
        {"us", 0x56, '~'},
        // de (QWERTZ): Z and Y swapped, the umlauts in capitals, ß has no capital in code
        // page 437, a dead circumflex gives ^, a dead acute "~"; keys as on US keep theirs.
        {"de", 0x15, 'Z'},
        {"de", 0x2C, 'Y'},
        {"de", 0x27, 0x99},  // Ö
        {"de", 0x28, 0x8E},  // Ä
        {"de", 0x1A, 0x9A},  // Ü
        {"de", 0x0C, 0xE1},  // ß
        {"de", 0x29, '^'},
        {"de", 0x0D, '~'},
        {"de", 0x1B, '+'},
        {"de", 0x2B, '#'},
        {"de", 0x35, '-'},
        {"de", 0x56, '<'},
        {"de", 0x33, '<'},  // comma as on US: the US entry
        {"de", 0x39, '@'},
        {"de", 0x3B, '1'},
        {"de", 0x47, '7'},
        // fr (AZERTY): letters moved, the digit row's own characters.
        {"fr", 0x10, 'A'},
        {"fr", 0x11, 'Z'},
        {"fr", 0x1E, 'Q'},
        {"fr", 0x2C, 'W'},
        {"fr", 0x27, 'M'},
        {"fr", 0x32, ','},
        {"fr", 0x02, '&'},
        {"fr", 0x03, 0x90},  // É
        {"fr", 0x04, '"'},
        {"fr", 0x08, 0x8A},  // è: no capital in code page 437
        {"fr", 0x0A, 0x80},  // ç to Ç
        {"fr", 0x0B, 0x85},  // à
        {"fr", 0x1A, '^'},   // dead circumflex
        {"fr", 0x28, 0x97},  // ù
        {"fr", 0x29, 0xFD},  // ²
        {"fr", 0x35, '!'},
        {"fr", 0x56, '<'},
        // gb: # beside Enter, backslash on the ISO key.
        {"gb", 0x2B, '#'},
        {"gb", 0x56, '\\'},
        {"gb", 0x29, '`'},
        {"gb", 0x15, 'Y'},
        // es: Ñ, a dead grave, a dead acute, º and ¡.
        {"es", 0x27, 0xA5},
        {"es", 0x1A, '`'},
        {"es", 0x28, '~'},
        {"es", 0x29, 0xA7},
        {"es", 0x0D, 0xAD},
        {"es", 0x0C, '\''},
        // pl: QWERTY, its letters on AltGr: the US table, and its ISO key.
        {"pl", 0x15, 'Y'},
        {"pl", 0x1E, 'A'},
        {"pl", 0x27, ';'},
        {"pl", 0x56, '<'},
        // A variant: de without dead keys gives the circumflex itself, and the acute
        // accent has no form in code page 437.
        {"de:nodeadkeys", 0x29, '^'},
        {"de:nodeadkeys", 0x0D, '~'},
    };
    for (const TableCase& c : cases) {
        const layout::Tables& t = tables_of(c.layout);
        EXPECT_EQ(static_cast<unsigned char>(t.scan_chars[c.scan]), c.ch)
            << c.layout << " scan " << std::hex << int{c.scan};
    }
    // F1-F10 and the keypad are the same on every layout.
    for (const char* l : {"de", "fr", "gb", "es", "pl"}) {
        const layout::Tables& t = tables_of(l);
        EXPECT_EQ(std::string(t.scan_chars.begin() + 0x3B, t.scan_chars.begin() + 0x54),
                  std::string(kUsTable + 0x3B, kUsTable + 0x54))
            << l;
        EXPECT_EQ(t.scan_chars[0x39], '@') << l;
    }
}

TEST(LayoutTables, UnknownLayoutsAreRefusedWithTheirName) {
    for (const char* text : {"xx", "de:nosuchvariant"}) {
        const layout::Built built = layout::build_tables(*layout::parse_layout_name(text), us());
        EXPECT_FALSE(built.tables) << text;
        EXPECT_NE(built.error.find(std::string("\"") + text + "\""), std::string::npos)
            << built.error;
    }
    for (const char* bad : {"", ":", "de:", ":x", "d e", "de;rm", "fr:a:b"})
        EXPECT_FALSE(layout::parse_layout_name(bad)) << bad;
    EXPECT_EQ(layout::parse_layout_name("de:nodeadkeys"), (LayoutName{"de", "nodeadkeys"}));
}

// The BIOS given a layout: what a key stroke leaves in the key buffer.
struct BiosCase {
    const char* layout;
    std::vector<std::uint8_t> bytes;
    std::uint8_t lock_flags;
    std::vector<std::uint16_t> keys;  // service 10h: scan code high, character low
};

std::vector<std::uint16_t> keys_of(const BiosCase& c) {
    pc::Bios bios(true, c.lock_flags, tables_of(c.layout).bios);
    for (std::uint8_t b : c.bytes) bios.handle_scan_code(b);
    std::vector<std::uint16_t> keys;
    while (auto k = bios.take_key(0x10)) keys.push_back(*k);
    return keys;
}

TEST(LayoutTables, AnotherSourcesUnshiftedCharactersFollowTheSameRule) {
    // The compositor says the key of scan 15h gives y (as on US) on a de keymap, and the key
    // of 10h gives a: the table takes the US entry and A, the BIOS's plain level follows.
    layout::Tables t = tables_of("de");
    layout::use_unshifted(t, 0x15, U'y', us());
    layout::use_unshifted(t, 0x10, U'a', us());
    layout::use_unshifted(t, 0x27, 0xE9, us());  // é
    layout::use_unshifted(t, 0x39, U'x', us());  // not a character key: as it was
    layout::use_unshifted(t, 0x1E, U'\r', us());
    EXPECT_EQ(t.scan_chars[0x15], 'Y');
    EXPECT_EQ(t.scan_chars[0x10], 'A');
    EXPECT_EQ(static_cast<unsigned char>(t.scan_chars[0x27]), 0x90);
    EXPECT_EQ(t.scan_chars[0x39], '@');
    EXPECT_EQ(t.scan_chars[0x1E], 'A');
    ASSERT_TRUE(t.bios);
    EXPECT_EQ(t.bios->keys[0x15].plain, 'y');
    EXPECT_EQ(t.bios->keys[0x15].shift, 'Z');  // the other levels stay the keymap's
    EXPECT_EQ(t.bios->keys[0x27].plain, 0x82);
}

TEST(LayoutBios, EveryLevelFollowsTheLayout) {
    constexpr std::uint8_t kShift = 0x2A, kUnshift = 0xAA;
    const BiosCase cases[] = {
        // de: the key marked Z, plain, shifted, with Caps Lock, Caps Lock and Shift.
        {"de", {0x15}, 0, {0x157A}},
        {"de", {kShift, 0x15, kUnshift}, 0, {0x155A}},
        {"de", {0x15}, 0x40, {0x155A}},
        {"de", {kShift, 0x15}, 0x40, {0x157A}},
        // ü and Ü (Caps Lock), " on Shift+2, @ and \ on AltGr, { on AltGr+7.
        {"de", {0x1A}, 0, {0x1A81}},
        {"de", {0x1A}, 0x40, {0x1A9A}},
        {"de", {kShift, 0x03}, 0, {0x0322}},
        {"de", {0xE0, 0x38, 0x10, 0xE0, 0xB8}, 0, {0x1040}},
        {"de", {0xE0, 0x38, 0x0C}, 0, {0x0C5C}},
        {"de", {0xE0, 0x38, 0x08}, 0, {0x087B}},
        // A dead key gives its accent at once; one code page 437 lacks gives nothing.
        {"de", {0x29, 0x12}, 0, {0x295E, 0x1265}},
        {"de", {0x0D}, 0, {}},
        // Ctrl and Alt: the BIOS's rules on the layout's characters.
        {"de", {0x1D, 0x15}, 0, {0x151A}},
        {"de", {0x1D, 0x2C}, 0, {0x2C19}},
        {"de", {0x38, 0x15}, 0, {0x1500}},
        {"de", {0x38, 0x02}, 0, {0x7800}},
        // Right Alt: æ on A; on a key with nothing code page 437 has there, as Alt.
        {"de", {0xE0, 0x38, 0x1E}, 0, {0x1E91}},
        {"de", {0xE0, 0x38, 0x22}, 0, {0x2200}},
        // fr: the digit row needs Shift for its digits; Caps Lock gives them too.
        {"fr", {0x02}, 0, {0x0226}},
        {"fr", {kShift, 0x02}, 0, {0x0231}},
        {"fr", {0x03}, 0, {0x0382}},
        {"fr", {0x10}, 0, {0x1061}},
        {"fr", {0x1D, 0x10}, 0, {0x1001}},
        {"fr", {0xE0, 0x38, 0x0B}, 0, {0x0B40}},
        {"fr", {0x1A, 0x12}, 0, {0x1A5E, 0x1265}},
        // es: ñ, AltGr+2 is @.
        {"es", {0x27}, 0, {0x27A4}},
        {"es", {0xE0, 0x38, 0x03}, 0, {0x0340}},
        // Keys outside the layout keep the BIOS's own rules.
        {"de", {0x1C, 0x39, 0x47, 0x3B}, 0x20, {0x1C0D, 0x3920, 0x4737, 0x3B00}},
    };
    for (const BiosCase& c : cases) {
        std::string bytes;
        for (auto b : c.bytes) bytes += std::to_string(b) + " ";
        EXPECT_EQ(keys_of(c), c.keys) << c.layout << " bytes " << bytes;
    }
}

TEST(LayoutBios, UsFromTheKeyboardDataMatchesTheBiosOwnTable) {
    // Every character key at every level, built from the keyboard data or the BIOS's own
    // US rules: the same keys. (56h is the ISO key, which the US keyboard lacks.)
    const std::vector<std::vector<std::uint8_t>> levels = {
        {}, {0x2A}, {0x1D}, {0x38}, {0xE0, 0x38}, {0x36}, {0xE0, 0x1D}};
    for (int s = 0; s < 0x80; ++s) {
        const auto scan = static_cast<std::uint8_t>(s);
        if (!pc::KeyboardLayout::is_character_key(scan) || scan == 0x56) continue;
        for (const auto& held : levels) {
            for (std::uint8_t locks : {std::uint8_t{0}, std::uint8_t{0x40}}) {
                pc::Bios own(true, locks);
                pc::Bios data(true, locks, tables_of("us:basic").bios);
                for (pc::Bios* b : {&own, &data}) {
                    for (auto h : held) b->handle_scan_code(h);
                    b->handle_scan_code(scan);
                }
                EXPECT_EQ(own.take_key(0x10), data.take_key(0x10))
                    << "scan " << std::hex << s << " modifiers " << held.size() << " locks "
                    << int{locks};
            }
        }
    }
}

TEST(LayoutStrokes, CharactersAreTypedWithTheKeysTheLayoutNeeds) {
    struct Case {
        const char* layout;
        char32_t c;
        std::optional<layout::Stroke> stroke;
    };
    const Case cases[] = {
        {"us", U'z', layout::Stroke{0x2C}},
        {"us", U'Z', layout::Stroke{0x2C}},  // letters unshifted: the BIOS gives lower case
        {"us", U'@', layout::Stroke{0x03, true}},
        {"us", 0xE9, std::nullopt},
        {"de", U'z', layout::Stroke{0x15}},
        {"de", U'Y', layout::Stroke{0x2C}},
        {"de", 0xF6, layout::Stroke{0x27}},  // ö
        {"de", 0xD6, layout::Stroke{0x27}},  // Ö by its small letter's key
        {"de", U'@', layout::Stroke{0x10, false, true}},
        {"de", U'?', layout::Stroke{0x0C, true}},
        {"de", U' ', layout::Stroke{0x39}},
        {"de", 0x20AC, std::nullopt},  // €: no form in code page 437
        {"fr", 0xE9, layout::Stroke{0x03}},
        {"fr", 0xC9, layout::Stroke{0x03}},  // É
        {"fr", U'1', layout::Stroke{0x02, true}},
        {"fr", U'a', layout::Stroke{0x10}},
        {"fr", 0x141, std::nullopt},  // Ł
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::stroke_for(tables_of(c.layout), c.c), c.stroke)
            << c.layout << " U+" << std::hex << static_cast<unsigned>(c.c);
}

TEST(LayoutWords, NameUpperCaseIsTheTablesUpperCase) {
    // The program's upper-casing of the name and the table's capitals agree on every byte.
    for (int b = 1; b < 256; ++b) {
        if (b == ' ' || b == '\t') continue;  // a blank name takes the default
        run_settings = RunSettings{};
        run_settings.magic_name[0] = static_cast<char>(b);
        complete_magic_name();
        EXPECT_EQ(static_cast<unsigned char>(run_settings.magic_name[0]),
                  layout::cp437_upper(static_cast<std::uint8_t>(b)))
            << "byte " << std::hex << b;
    }
    run_settings = RunSettings{};
    EXPECT_EQ(layout::cp437_upper(0x82), 0x90);  // é to É
    EXPECT_EQ(layout::cp437_upper(0x94), 0x99);  // ö to Ö
    EXPECT_EQ(layout::cp437_upper(0x8A), 0x8A);  // è stays
}

TEST(LayoutWords, TheNameKeepsTheLettersTheKeyboardGives) {
    struct Case {
        const char* layout;
        const char* word;  // UTF-8
        const char* name;  // code page 437 kept
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"fr", "\xC3\xA9lo", "\x82lo", {}},  // élo: é is on a key
        {"us",
         "\xC3\xA9lo",
         "lo",
         {"no key on this keyboard gives '\xC3\xA9', so the name is 'LO'"}},
        {"pl",
         "\xC5\x81ukasz",
         "ukasz",
         {"no key on this keyboard gives '\xC5\x81', so the name is 'UKASZ'"}},
        {"de", "J\xC3\xB6rg!", "J\x94rg!", {}},  // ! is no letter: kept as it is
        {"us", "\xC3\xB6", "", {"no key on this keyboard gives '\xC3\xB6', so the name is 'JOX!'"}},
        // A direction mark would turn the terminal's line round: written out as bytes.
        {"us",
         "A\xE2\x80\xAE"
         "B",
         "AB",
         {"no key on this keyboard gives '\\xE2\\x80\\xAE', so the name is 'AB'"}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> missing;
        const std::string cp437 = layout::utf8_to_cp437(c.word, missing);
        std::vector<std::string> warnings;
        const std::string kept = layout::keep_typable_name(cp437, tables_of(c.layout).scan_chars,
                                                           missing, "JOX!", warnings);
        EXPECT_EQ(kept, c.name) << c.word;
        EXPECT_EQ(warnings, c.warnings) << c.word;
    }
}

TEST(LayoutWords, FirstWordIsTheNameAsTheCommandLineReadsIt) {
    const std::vector<std::vector<std::string>> lines = {
        {"p"},       {"p", "VENRA"},     {"p", "ns"},          {"p", "?"}, {"p", "3DOGS"},
        {"p", "G+"}, {"p", "L-", "ANN"}, {"p", "\x82lo", "4"}, {"p", ""},
    };
    for (const auto& words : lines) {
        run_settings = RunSettings{};
        parse_command_line(words);
        const bool became_name = run_settings.magic_name[0] != '\0';
        EXPECT_EQ(first_word_is_name(words), became_name || (words.size() > 1 && words[1].empty()))
            << (words.size() > 1 ? words[1] : "(none)");
    }
    run_settings = RunSettings{};
}

}  // namespace
