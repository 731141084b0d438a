// The command-line words: which word is the name, the switches, the letter size, "?".
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/run_settings.h"

namespace {

// One command line and the settings it must leave once it is parsed and the name completed. The
// row without words gives the start values.
struct Case {
    const char* what;
    std::vector<std::string> words;  // words 1, 2, ...
    std::string name;                // after complete_magic_name
    int sound_off;
    int grey_sounds;
    int lights_on;
    int font_size;
    bool help;
};

// The letter changes after 60 of the 100 characters, so the stored name shows which end was cut:
// 79 kept are 60 of the first letter and 19 of the second.
const std::string LONG_WORD = std::string(60, 'a') + std::string(40, 'b');

// A number is cut to a signed 16-bit value: 70000 - 65536 = 4464, 40000 - 65536 = -25536, -65535 +
// 65536 = 1. 65536 leaves 0, which does not count as a number, so that word becomes the name.
// Words after the fourth have no effect.
const Case CASES[] = {
    {"no words", {}, "JOX!", 0, 1, 1, 2, false},
    {"name in lower case", {"venra!"}, "VENRA!", 0, 1, 1, 2, false},
    {"name, sound off and size", {"VENRA!", "NS", "4"}, "VENRA!", 1, 1, 1, 4, false},
    {"switch first: no name", {"NS"}, "JOX!", 1, 1, 1, 2, false},
    {"NOSOUND in any case", {"nosound"}, "JOX!", 1, 1, 1, 2, false},
    {"NOSOUND later", {"BOB", "NoSound"}, "BOB", 1, 1, 1, 2, false},
    {"number first: no name, later word ignored", {"4", "VENRA"}, "JOX!", 0, 1, 1, 4, false},
    {"leading digits are a number", {"3DOGS"}, "JOX!", 0, 1, 1, 3, false},
    {"lowest word with a number wins", {"VENRA", "1", "4"}, "VENRA", 0, 1, 1, 1, false},
    {"number in word 4", {"VENRA", "G-", "NS", "4"}, "VENRA", 1, 0, 1, 4, false},
    {"fifth word ignored", {"VENRA", "G-", "L-", "NS", "4"}, "VENRA", 1, 0, 0, 2, false},
    {"G- beats G+", {"BOB", "G+", "G-"}, "BOB", 0, 0, 1, 2, false},
    {"G- beats G+ in either order", {"BOB", "g-", "g+"}, "BOB", 0, 0, 1, 2, false},
    {"G+ first is a switch", {"G+"}, "JOX!", 0, 1, 1, 2, false},
    {"L- beats L+", {"BOB", "l-", "L+"}, "BOB", 0, 1, 0, 2, false},
    {"L+ first is a switch", {"L+", "L-"}, "JOX!", 0, 1, 0, 2, false},
    {"zero sets nothing", {"VENRA", "0"}, "VENRA", 0, 1, 1, 2, false},
    {"negative size", {"-1"}, "JOX!", 0, 1, 1, -1, false},
    {"plus sign and blanks before digits", {" \t+5x"}, "JOX!", 0, 1, 1, 5, false},
    {"only the low 16 bits count", {"BOB", "70000"}, "BOB", 0, 1, 1, 4464, false},
    {"low 16 bits of a negative", {"BOB", "-65535"}, "BOB", 0, 1, 1, 1, false},
    {"low 16 bits beyond 32767", {"BOB", "40000"}, "BOB", 0, 1, 1, -25536, false},
    {"a multiple of 65536 is no number: a name", {"65536"}, "65536", 0, 1, 1, 2, false},
    {"a lone sign is no number", {"-"}, "-", 0, 1, 1, 2, false},
    {"NS! is no switch", {"NS!"}, "NS!", 0, 1, 1, 2, false},
    {"G+ inside a longer word is no switch", {"G++", "G+X"}, "G++", 0, 1, 1, 2, false},
    {"help", {"?"}, "JOX!", 0, 1, 1, 2, true},
    {"help after other words", {"VENRA", "NS", "?"}, "VENRA", 1, 1, 1, 2, true},
    {"help as fifth word ignored", {"A", "B", "C", "D", "?"}, "A", 0, 1, 1, 2, false},
    {"?? is no help", {"??"}, "??", 0, 1, 1, 2, false},
    {"empty word", {""}, "JOX!", 0, 1, 1, 2, false},
    {"blanks alone take the default", {"  "}, "JOX!", 0, 1, 1, 2, false},
    {"inner blank kept", {"a b"}, "A B", 0, 1, 1, 2, false},
    {"long word keeps its first 79 characters",
     {LONG_WORD},
     std::string(60, 'A') + std::string(19, 'B'),
     0,
     1,
     1,
     2,
     false},
    {"bytes 80h and above unchanged", {"\xE9t\xE9\xFF"}, "\xE9T\xE9\xFF", 0, 1, 1, 2, false},
    {"a NUL byte ends the name", {std::string("ab\0cd", 5)}, "AB", 0, 1, 1, 2, false},
};

// The rows are registered as Words/ParseCommandLine. That prefix keeps them apart from the plain
// tests below, as googletest does not let one suite mix fixture classes.
class ParseCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ParseCommandLine, FillsTheSettings) {
    const Case& c = GetParam();
    // The settings are one global record, so a switch set by the row before would otherwise still
    // show here.
    run_settings = RunSettings{};
    // Word 0 is the program's own path and must not be taken as the name; the row's words start at
    // index 1.
    std::vector<std::string> words{"C:\\GAMES\\JOX.EXE"};
    words.insert(words.end(), c.words.begin(), c.words.end());

    const bool help = parse_command_line(words);
    complete_magic_name();

    EXPECT_EQ(help, c.help);
    EXPECT_EQ(std::string(run_settings.magic_name), c.name);
    EXPECT_EQ(run_settings.sound_off, c.sound_off);
    EXPECT_EQ(run_settings.grey_sounds, c.grey_sounds);
    EXPECT_EQ(run_settings.lights_on, c.lights_on);
    EXPECT_EQ(run_settings.font_size, c.font_size);
    // The last place of the array has to stay NUL even after the 100-character word, or reading
    // the name would run past its end.
    EXPECT_EQ(run_settings.magic_name[MAGIC_NAME_MAX], '\0');
}

INSTANTIATE_TEST_SUITE_P(Words, ParseCommandLine, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // A googletest name may hold only letters, digits and underscores,
                             // and two labels must still differ after the replacement. The cast
                             // matters because isalnum is undefined for most negative values,
                             // which a plain char can have.
                             for (const char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Parsing keeps the letters as typed; the capitals come from complete_magic_name, so code that
// runs between the two calls sees the raw word.
TEST(ParseCommandLine, NameIsStoredAsTypedUntilCompleted) {
    run_settings = RunSettings{};
    const std::vector<std::string> words{"JOX", "venra!"};
    parse_command_line(words);
    EXPECT_STREQ(run_settings.magic_name, "venra!");
    complete_magic_name();
    EXPECT_STREQ(run_settings.magic_name, "VENRA!");
}

// An empty list lacks even the program path, so the parser must not count on word 0 being there.
TEST(ParseCommandLine, NoWordZeroAtAll) {
    run_settings = RunSettings{};
    EXPECT_FALSE(parse_command_line({}));
    complete_magic_name();
    EXPECT_STREQ(run_settings.magic_name, DEFAULT_MAGIC_NAME);
    EXPECT_EQ(run_settings.font_size, 2);
}

}  // namespace
