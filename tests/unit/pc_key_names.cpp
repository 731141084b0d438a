// Key names against the set-1 codes of the US keyboard, and the US layout for typed text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/key_names.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the key tables with expected values written out by hand, without needing a machine.
// Names go through find_key, whose make and break bytes are turned into plain vectors here so that
// they can be compared and kept in a set. Other tests walk all_keys for the repeat flag, try names
// that must be refused, and check key_for_char, which turns a typed character into a key and a
// shift state.
Bytes to_vector(const pc::KeyBytes& b) {
    return {b.bytes().begin(), b.bytes().end()};
}

// A break is the make with 0x80 added to the code, so 0x1E gives 0x9E; an 0xE0 prefix is repeated
// unchanged. PrintScreen releases its two codes in reverse order. Pause has an empty brk, because
// its make sequence already holds the release codes.
struct KeyCase {
    const char* name;
    Bytes make;
    Bytes brk;
};

// Make codes as the usual USB-to-set-1 tables give them; breaks by the set-1 rule.
const KeyCase kKeyCases[] = {
    {"A", {0x1E}, {0x9E}},
    {"Z", {0x2C}, {0xAC}},
    {"M", {0x32}, {0xB2}},
    {"1", {0x02}, {0x82}},
    {"0", {0x0B}, {0x8B}},
    {"Esc", {0x01}, {0x81}},
    {"Enter", {0x1C}, {0x9C}},
    {"Backspace", {0x0E}, {0x8E}},
    {"Tab", {0x0F}, {0x8F}},
    {"Space", {0x39}, {0xB9}},
    {"Grave", {0x29}, {0xA9}},
    {"Minus", {0x0C}, {0x8C}},
    {"Equals", {0x0D}, {0x8D}},
    {"LBracket", {0x1A}, {0x9A}},
    {"RBracket", {0x1B}, {0x9B}},
    {"Backslash", {0x2B}, {0xAB}},
    {"Semicolon", {0x27}, {0xA7}},
    {"Quote", {0x28}, {0xA8}},
    {"Comma", {0x33}, {0xB3}},
    {"Period", {0x34}, {0xB4}},
    {"Slash", {0x35}, {0xB5}},
    {"CapsLock", {0x3A}, {0xBA}},
    {"NumLock", {0x45}, {0xC5}},
    {"ScrollLock", {0x46}, {0xC6}},
    {"F1", {0x3B}, {0xBB}},
    {"F10", {0x44}, {0xC4}},
    {"F11", {0x57}, {0xD7}},
    {"F12", {0x58}, {0xD8}},
    {"LCtrl", {0x1D}, {0x9D}},
    {"RCtrl", {0xE0, 0x1D}, {0xE0, 0x9D}},
    {"LShift", {0x2A}, {0xAA}},
    {"RShift", {0x36}, {0xB6}},
    {"Alt", {0x38}, {0xB8}},
    {"RAlt", {0xE0, 0x38}, {0xE0, 0xB8}},
    {"SysRq", {0x54}, {0xD4}},
    {"Ins", {0xE0, 0x52}, {0xE0, 0xD2}},
    {"Del", {0xE0, 0x53}, {0xE0, 0xD3}},
    {"Home", {0xE0, 0x47}, {0xE0, 0xC7}},
    {"End", {0xE0, 0x4F}, {0xE0, 0xCF}},
    {"PgUp", {0xE0, 0x49}, {0xE0, 0xC9}},
    {"PgDn", {0xE0, 0x51}, {0xE0, 0xD1}},
    {"Up", {0xE0, 0x48}, {0xE0, 0xC8}},
    {"Down", {0xE0, 0x50}, {0xE0, 0xD0}},
    {"Left", {0xE0, 0x4B}, {0xE0, 0xCB}},
    {"Right", {0xE0, 0x4D}, {0xE0, 0xCD}},
    {"KP0", {0x52}, {0xD2}},
    {"KP1", {0x4F}, {0xCF}},
    {"KP5", {0x4C}, {0xCC}},
    {"KP9", {0x49}, {0xC9}},
    {"KPDot", {0x53}, {0xD3}},
    {"KPMinus", {0x4A}, {0xCA}},
    {"KPPlus", {0x4E}, {0xCE}},
    {"KPStar", {0x37}, {0xB7}},
    {"KPSlash", {0xE0, 0x35}, {0xE0, 0xB5}},
    {"KPEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
    {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
    {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
};

TEST(HeadlessKeyNames, MakeAndBreakBytes) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        // A copy of the expected name stays in the trace, so a failure says which row of the table
        // it belongs to.
        const auto key = pc::find_key(c.name);
        // The result is empty for an unknown name, so it is asserted before it is dereferenced. A
        // failed assert ends the whole test, and later rows are then not tried.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(to_vector(key->make), c.make);
        EXPECT_EQ(to_vector(key->brk), c.brk);
    }
}

TEST(HeadlessKeyNames, OnlyPauseDoesNotRepeat) {
    for (const pc::KeyCode& key : pc::all_keys()) {
        SCOPED_TRACE(std::string(key.name));
        // Compares the flag with the condition itself, so this fails both if Pause repeats and if
        // some other key does not.
        EXPECT_EQ(key.repeats, key.name != "Pause");
    }
}

// Lists 44 names by hand and adds 26 letters, 10 digits, 12 function keys and 10 keypad digits,
// 102 in all. Each must be found, and no two may share their make bytes.
TEST(HeadlessKeyNames, EveryNameOfTheScriptLanguageIsKnownAndDistinct) {
    std::vector<std::string> names = {
        "Esc",     "Enter",    "Space",       "Tab",       "Backspace", "LCtrl",   "RCtrl",
        "LShift",  "RShift",   "Alt",         "RAlt",      "CapsLock",  "NumLock", "ScrollLock",
        "SysRq",   "Pause",    "PrintScreen", "Home",      "End",       "PgUp",    "PgDn",
        "Ins",     "Del",      "Up",          "Down",      "Left",      "Right",   "KPDot",
        "KPMinus", "KPPlus",   "KPStar",      "KPSlash",   "KPEnter",   "Grave",   "Minus",
        "Equals",  "LBracket", "RBracket",    "Backslash", "Semicolon", "Quote",   "Comma",
        "Period",  "Slash"};
    // The arguments build a string of one character: a count of 1, then the character.
    for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int f = 1; f <= 12; ++f) names.push_back("F" + std::to_string(f));
    for (int k = 0; k <= 9; ++k) names.push_back("KP" + std::to_string(k));

    // Holds whole sequences, prefix included, so Ins (E0 52) and KP0 (52) count as different
    // although they end in the same code.
    std::set<Bytes> makes;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto key = pc::find_key(name);
        ASSERT_TRUE(key.has_value());
        // insert gives false in second when the sequence is already there, which would mean that
        // two names stand for one key.
        EXPECT_TRUE(makes.insert(to_vector(key->make)).second) << "make bytes used twice";
    }
}

// Case is ignored but nothing else is: spaces are not trimmed, and longer forms such as "Escape"
// are not accepted. "Ctrl" and "Shift" are refused because those keys are named by side, while
// "Alt" is a name of its own beside "RAlt".
TEST(HeadlessKeyNames, LookupIgnoresCaseAndRefusesOtherNames) {
    const std::pair<const char*, const char*> same[] = {{"pgup", "PgUp"},
                                                        {"PGDN", "PgDn"},
                                                        {"kpenter", "KPEnter"},
                                                        {"a", "A"},
                                                        {"printscreen", "PrintScreen"},
                                                        {"f12", "F12"},
                                                        {"rALT", "RAlt"}};
    for (const auto& [typed, name] : same) {
        SCOPED_TRACE(typed);
        const auto key = pc::find_key(typed);
        ASSERT_TRUE(key.has_value());
        // The key carries the table's spelling and not the one typed, so "rALT" comes back as
        // "RAlt".
        EXPECT_EQ(key->name, name);
    }
    for (const char* bad :
         {"", "Foo", "A ", " A", "KP10", "F13", "F0", "Ctrl", "Shift", "Escape", "\xC3\xA9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pc::find_key(bad).has_value());
    }
}

// Letters give the same key without shift in either case, so 'a' and 'A' cannot be told apart in
// the result. For the other characters, shift tells apart the two on one key, as with '1' and '!'.
TEST(HeadlessKeyNames, UsLayoutForTypedCharacters) {
    struct CharCase {
        char c;
        const char* key;
        bool shift;
    };
    const CharCase cases[] = {
        {'a', "A", false},        {'A', "A", false},         {'z', "Z", false},
        {'Q', "Q", false},        {'0', "0", false},         {'7', "7", false},
        {' ', "Space", false},    {'\t', "Tab", false},      {'!', "1", true},
        {'@', "2", true},         {'#', "3", true},          {'$', "4", true},
        {'%', "5", true},         {'^', "6", true},          {'&', "7", true},
        {'*', "8", true},         {'(', "9", true},          {')', "0", true},
        {'-', "Minus", false},    {'_', "Minus", true},      {'=', "Equals", false},
        {'+', "Equals", true},    {'[', "LBracket", false},  {'{', "LBracket", true},
        {']', "RBracket", false}, {'}', "RBracket", true},   {'\\', "Backslash", false},
        {'|', "Backslash", true}, {';', "Semicolon", false}, {':', "Semicolon", true},
        {'\'', "Quote", false},   {'"', "Quote", true},      {',', "Comma", false},
        {'<', "Comma", true},     {'.', "Period", false},    {'>', "Period", true},
        {'/', "Slash", false},    {'?', "Slash", true},      {'`', "Grave", false},
        {'~', "Grave", true},
    };
    for (const CharCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        const auto typed = pc::key_for_char(c.c);
        ASSERT_TRUE(typed.has_value());
        // Compares the name of the key found, so a wrong entry shows up as a readable name and not
        // as scan codes.
        EXPECT_EQ(typed->key.name, c.key);
        EXPECT_EQ(typed->shift, c.shift);
    }
    // Control characters other than tab have no key here, newline included. The last two are
    // negative where char is signed, so a lookup that used them directly as an index would read
    // outside its table.
    for (char bad : {'\0', '\n', '\r', '\x1B', '\x7F', '\x80', '\xFF'}) {
        // Going through unsigned char shows '\xFF' as 255, where a signed char would give -1.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(bad)));
        EXPECT_FALSE(pc::key_for_char(bad).has_value());
    }
}

}  // namespace
