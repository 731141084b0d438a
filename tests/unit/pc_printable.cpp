// Outside input shown in a message: nothing in it can steer a terminal, and it stays short.
#include <gtest/gtest.h>

#include <string>

#include "pc/printable.h"

namespace {

TEST(PcPrintable, ControlBytesEscapesAndLongTextsAreWrittenOut) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"de:nodeadkeys", "de:nodeadkeys"},
        {"", ""},
        {"\x1b]0;owned\a", "\\x1B]0;owned\\x07"},
        {"two\nlines\r", "two\\x0Alines\\x0D"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"F\xc3\xa9\x7f", "F\\xC3\\xA9\\x7F"},
        {"say \"hi\" \\ bye", "say \\x22hi\\x22 \\x5C bye"},
        {std::string(40, 'k'), std::string(40, 'k')},
        {std::string(20'000, 'k'), std::string(40, 'k') + "..."},
        // The cut counts the input's bytes, so an escape near the end is whole or absent.
        {std::string(39, 'k') + "\x1b" + "xyz", std::string(39, 'k') + "\\x1B..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string shown = pc::printable(c.text);
        EXPECT_EQ(shown, c.shown);
        for (const char ch : shown) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << static_cast<int>(ch);
        EXPECT_EQ(pc::quoted(c.text), "\"" + c.shown + "\"");
    }
    // A path is shown whole, escaped the same way.
    const std::string path = "/home/" + std::string(200, 'p') + "/\x1b[2J.wav";
    EXPECT_EQ(pc::printable_path(path), "/home/" + std::string(200, 'p') + "/\\x1B[2J.wav");
}

}  // namespace
