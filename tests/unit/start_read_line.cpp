// The path prompt's line editor: echo, Backspace, the clearing keys, Enter and the default,
// extended keys, a full line, and the screen saver after a minute without a key.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "start/read_line.h"
#include "start_support.h"

namespace {

using display_test::SetupMachine;

constexpr int ROW = 5;
// Row and column count from 1. Starting at column 9 leaves 72 cells on an 80-column row, so the
// last 8 of the field's 80 cells lie on the next row.
constexpr int COLUMN = 9;

// One editing session: the keys, the text handed in, and what must come back and stand on the
// screen.
struct Edit {
    const char* what;
    std::string script;  // from 100 ms on
    std::string default_text;
    // Can differ from field: when the default is returned it was not typed, so the result is *.FON
    // while the field stays blank.
    std::string result;
    std::string field;         // the field's 80 cells afterwards, trailing blanks dropped
    std::int64_t look_ms = 0;  // when set: the field and the cursor's cell are seen then too
    std::string look_field = {};
    int look_cursor = 0;  // the cursor's cell, counted from the field's start
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing parameter by
// its description.
void PrintTo(const Edit& e, std::ostream* os) {
    *os << e.what;
}

// 73 characters from column 9: the last one wraps onto the next row.
const std::string LONG = std::string(71, 'a') + "bc";

// The keys 1D and 9D are Ctrl going down and up. Extended keys have no character, so their scan
// code is taken as one: left arrow is 4Bh, the letter K, and F1 is 3Bh, a semicolon. In the last
// wrap case 73 characters less two leave 71, seen at 3150 ms between the second Backspace and the
// new typing, and zy then brings the line back to 73.
const Edit EDITS[] = {
    {"enter at once gives the default", "100 key Enter", "*.FON", "*.FON", ""},
    {"esc then enter gives an empty text", "100 key Esc\n200 key Enter", "*.FON", "", ""},
    {"typed text", "100 rapid 80 C:\\FONTS\n2000 key Enter", "*.FON", "c:\\fonts", "c:\\fonts"},
    {"backspace on an empty line", "100 key Backspace\n200 rapid 80 ab\n1000 key Enter", "", "ab",
     "ab"},
    {"backspace removes the last character",
     "100 rapid 80 abc\n1000 key Backspace\n1100 rapid 80 d\n1500 key Enter", "", "abd", "abd"},
    {"backspace everything then enter gives the default",
     "100 rapid 80 ab\n1000 key Backspace\n1100 key Backspace\n1200 key Enter", "*.FON", "*.FON",
     ""},
    {"esc blanks the line at once",
     "100 rapid 80 abc\n1000 key Esc\n1100 rapid 80 xy\n1500 key Enter", "*.FON", "xy", "xy", 1050,
     "", 0},
    {"ctrl+e clears like esc",
     "100 rapid 80 abc\n1000 make 1D\n1010 key E\n1100 break 9D\n1200 key Enter", "*.FON", "", "",
     1150, "", 0},
    {"esc blanks a line that wrapped", "100 rapid 20 " + LONG + "\n3000 key Esc\n4000 key Enter",
     "", "", "", 3500, "", 0},
    {"backspace across the wrap rubs out the wrapped character",
     "100 rapid 20 " + LONG + "\n3000 key Backspace\n4000 key Enter", "", LONG.substr(0, 72),
     LONG.substr(0, 72), 3500, LONG.substr(0, 72), 72},
    {"backspace back over the wrap",
     "100 rapid 20 " + LONG +
         "\n3000 key Backspace\n3100 key Backspace\n3200 rapid 20 zy\n4000 key Enter",
     "", LONG.substr(0, 71) + "zy", LONG.substr(0, 71) + "zy", 3150, LONG.substr(0, 71), 71},
    {"ctrl+enter ends like enter", "100 rapid 80 ab\n1000 make 1D\n1010 key Enter\n1100 break 9D",
     "", "ab", "ab"},
    {"left arrow is taken as K", "100 key Left\n200 key Enter", "", "K", "K"},
    {"F1 is taken as its scan code", "100 key F1\n200 key Enter", "", ";", ";"},
    {"shifted characters", "100 rapid 80 D:\\A_B\n1500 key Enter", "", "d:\\a_b", "d:\\a_b"},
};

// The field's 80 cells from its start, past the row's end onto the next, trailing blanks dropped.
std::string field_text(const pc::VideoAdapter& video) {
    // Index 8 onwards gives 72 cells of the first row, and the next line adds 8 from the row
    // below, 80 in all.
    std::string field = app_test::text_row(video, ROW).substr(COLUMN - 1);
    field += app_test::text_row(video, ROW + 1).substr(0, COLUMN - 1);
    // On a blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string
    // is erased and the result is empty.
    field.erase(field.find_last_not_of(' ') + 1);
    return field;
}

// Adds nothing of its own; it carries the Edit parameter into the test.
class ReadLine : public testing::TestWithParam<Edit> {};

TEST_P(ReadLine, EditsTheLine) {
    const Edit& e = GetParam();
    SetupMachine sm;
    sm.script(e.script);
    // Passed by reference: it holds the default on the way in and the result on the way out.
    std::string text = e.default_text;
    std::string look_field;
    // No case expects -1, so a look that did not take place cannot pass for cell 0.
    int look_cursor = -1;
    if (e.look_ms > 0) {
        // Runs while read_line is still waiting for keys, which is the one way to see the line
        // before Enter. The locals it captures by reference outlive the run.
        sm.tm.at_ms(e.look_ms, [&](pc::Machine& m) {
            look_field = field_text(m.video_adapter());
            const int columns = m.video_adapter().mode().columns;
            // The adapter counts rows and columns from 0, hence the ROW - 1 and COLUMN - 1. With
            // the cursor at row 5, column 0 this gives (5 - 4) * 80 + 0 - 8 = 72, the first cell
            // after the wrap.
            look_cursor = (m.video_adapter().cursor_row - (ROW - 1)) * columns +
                          m.video_adapter().cursor_column - (COLUMN - 1);
        });
    }
    const int code = sm.tm.run([&] {
        // Must come before read_line, which starts its field at the current text position.
        gfx_set_text_position(ROW, COLUMN);
        read_line(text);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, e.result);
    EXPECT_EQ(field_text(sm.tm.machine().video_adapter()), e.field);
    if (e.look_ms > 0) {
        EXPECT_EQ(look_field, e.look_field) << "at " << e.look_ms << " ms";
        EXPECT_EQ(look_cursor, e.look_cursor) << "at " << e.look_ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadLine, testing::ValuesIn(EDITS),
                         [](const testing::TestParamInfo<Edit>& info) {
                             std::string name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants them distinct, so two descriptions must not differ
                             // in punctuation alone. For example, ctrl+e becomes ctrl_e.
                             for (const char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(ReadLineEnd, BlanksFillTheFieldAfterTheText) {
    SetupMachine sm;
    sm.tm.trace_on();
    sm.script("100 key Enter");
    std::string text = "*.FON";
    sm.tm.run([&] {
        gfx_set_text_position(ROW, COLUMN);
        read_line(text);
    });
    const auto texts = app_test::only(app_test::events(sm.tm.trace_lines()), {"text"});
    ASSERT_FALSE(texts.empty());
    // The default was never shown: 75 blanks from the sixth cell of the field.
    EXPECT_EQ(texts.back().str("s"), std::string(75, ' '));
    // A single text event for the whole run shows that the default was not drawn at any point.
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_FALSE(sm.tm.machine().video_adapter().cursor_visible);
}

TEST(ReadLineEnd, TheEightiethCharacterEndsTheInput) {
    SetupMachine sm;
    sm.tm.trace_on();
    sm.script("100 rapid 40 " + std::string(81, 'q'));
    std::string text = "*.FON";
    std::optional<std::uint16_t> left;
    sm.tm.run([&] {
        read_line(text);
        // Lets time run on so that the 81st key has arrived before the keyboard is asked about it.
        for (int i = 0; i < 500; ++i) pc::count_passes(100);  // 200 ms of seam calls
        left = pc::bios_key_status(0x01);
    });
    EXPECT_EQ(text, std::string(80, 'q'));
    // No blanks follow a full line, and the 81st key is left for whoever reads next.
    const auto texts = app_test::only(app_test::events(sm.tm.trace_lines()), {"text"});
    // Typed characters are written one at a time, so 80 characters make 80 events; a closing run
    // of blanks would be the 81st.
    ASSERT_EQ(texts.size(), 80u);
    EXPECT_EQ(texts.back().str("s"), "q");
    ASSERT_TRUE(left.has_value());
    // The low byte of the key status is the character, the high byte its scan code.
    EXPECT_EQ(*left & 0xFF, 'q');
}

TEST(ReadLineIdle, TheSaverRunsOnlyAfterMoreThanAMinuteAndItsKeyIsThrownAway) {
    // The first key falls just below a minute, just above it, and past two minutes.
    const struct {
        std::int64_t first_key_ms;
        bool saver;
    } cases[] = {{59'000, false}, {62'000, true}, {130'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_key_ms);
        SetupMachine sm;
        sm.tm.trace_on();
        // The keys X, Y and Enter come half a second apart. If the saver is running, X ends it and
        // is dropped, leaving y; otherwise both letters are kept, as xy.
        sm.script(std::to_string(c.first_key_ms) + " key X\n" +
                  std::to_string(c.first_key_ms + 500) + " key Y\n" +
                  std::to_string(c.first_key_ms + 1000) + " key Enter\n");
        std::string text;
        sm.tm.run([&] {
            // This is the text looked for in the trace below. The editor echoes typed letters
            // singly, so a whole JOX! among the text events comes from the saver.
            std::strcpy(run_settings.magic_name, "JOX!");
            gfx_set_text_position(ROW, COLUMN);
            read_line(text);
        });
        bool saver_shown = false;
        for (const auto& e : app_test::only(app_test::events(sm.tm.trace_lines()), {"text"}))
            saver_shown = saver_shown || e.str("s") == "JOX!";
        EXPECT_EQ(saver_shown, c.saver);
        EXPECT_EQ(text, c.saver ? "y" : "xy");
    }
}

}  // namespace
