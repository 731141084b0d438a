// The screen saver's text way, from the font path prompt: the name on the next display page
// (or on the only one), 2 s shown and 0.5 s empty, until a key.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/screens_sim.h"

namespace {

using screens_sim::Event;
using screens_sim::Fonts;
using screens_sim::run_sim;

struct TextWayCase {
    const char* adapter;
    bool prompt_kept;  // a second text page exists, so the prompt's page stays untouched
};

void PrintTo(const TextWayCase& c, std::ostream* os) {
    *os << c.adapter;
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

class ScreensSaverTextWay : public ::testing::TestWithParam<TextWayCase> {};

TEST_P(ScreensSaverTextWay, NameOnTheNextPageUntilAKey) {
    const auto& c = GetParam();
    // No fonts anywhere: the program asks for their path and waits; a minute later the saver.
    const auto run = run_sim("70000 key A   # ends the saver (and is thrown away)\n",
                             {"--adapter", c.adapter, "--program-path", "C:\\NOWHERE\\JOX.EXE",
                              "--until", "72000", "--shot", "63000:{dir}/saver.txt", "--screen",
                              "{dir}/end.txt", "--trace-only", "text,textcolour,clear"},
                             {}, Fonts::missing);
    ASSERT_EQ(run.status, 124) << run.errors;

    double prompt_ms = -1;
    std::vector<Event> names;
    for (const Event& e : run.of("text")) {
        if (e.str("s").find("Path: ") != std::string::npos) prompt_ms = e.t_ms();
        if (e.str("s") == "JOX!") names.push_back(e);
    }
    ASSERT_GT(prompt_ms, 0) << "no path prompt";
    ASSERT_GE(names.size(), 3u);
    EXPECT_GT(names[0].t_ms(), prompt_ms + 60'000);
    EXPECT_LT(names[0].t_ms(), prompt_ms + 61'000);
    for (std::size_t i = 1; i < names.size(); ++i) {
        const double gap = names[i].t_ms() - names[i - 1].t_ms();
        EXPECT_GT(gap, 2450);
        EXPECT_LT(gap, 2700);
    }
    EXPECT_LT(names.back().t_ms(), 70000);
    // The first name in colour 7; later ones in colours 2 to 15.
    const auto colours = run.between("textcolour", prompt_ms, 70000);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0].num("value"), 7);
    for (std::size_t i = 1; i < colours.size(); ++i) {
        EXPECT_GE(colours[i].num("value"), 2);
        EXPECT_LE(colours[i].num("value"), 15);
    }

    // On screen during the saver: the name alone, starting in rows 2 to 20, columns 2 to 65.
    const auto shown = lines_of(run.file("saver.txt"));
    ASSERT_EQ(shown.size(), 25u);
    int found = 0;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const auto at = shown[row].find("JOX!");
        if (at == std::string::npos) continue;
        ++found;
        EXPECT_GE(row + 1, 2u);
        EXPECT_LE(row + 1, 20u);
        EXPECT_GE(at + 1, 2u);
        EXPECT_LE(at + 1, 65u);
    }
    EXPECT_EQ(found, 1);
    EXPECT_FALSE(mentions(shown, "Unable to locate the font files"));

    // Afterwards the prompt's page is back, or the only page is left cleared.
    const auto after = lines_of(run.file("end.txt"));
    if (c.prompt_kept) {
        EXPECT_TRUE(mentions(after, "Unable to locate the font files"));
    } else {
        for (const auto& line : after)
            EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, ScreensSaverTextWay,
                         ::testing::Values(TextWayCase{"vga", true}, TextWayCase{"cga", true},
                                           TextWayCase{"mono", false}),
                         [](const auto& info) { return std::string(info.param.adapter); });

}  // namespace
