// Keyboards of the world through jox-sim --layout: the keys' own letters on the typing
// screen, the name earned on the layout, and what is refused or left out.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenario/screens_sim.h"

namespace {

using screens_sim::Run;
using screens_sim::run_sim;

// The title ends with a key at 6000 ms; the keys follow from 8000 ms, one a second.
std::string keys_from_8000(const std::vector<std::string>& keys) {
    std::string script = "6000 key Space\n";
    int t = 8000;
    for (const auto& k : keys) {
        script += std::to_string(t) + " key " + k + "\n";
        t += 1000;
    }
    return script;
}

// The screen after the keys, as the PNG's bytes.
std::string shot_after(const std::string& layout, const std::vector<std::string>& keys,
                       Run* out = nullptr) {
    const int end = 8000 + 1000 * static_cast<int>(keys.size());
    Run run = run_sim(keys_from_8000(keys),
                      {"--layout", layout, "--until", std::to_string(end + 100), "--trace-only",
                       "layout,fonttext", "--shot", std::to_string(end) + ":{dir}/shot.png"});
    EXPECT_EQ(run.status, 124) << run.errors;
    std::ifstream in(run.file("shot.png"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(bytes.empty());
    if (out != nullptr) *out = std::move(run);
    return bytes;
}

struct Family {
    const char* layout;
    std::vector<std::string> keys;     // physical keys, by their US names
    std::vector<std::string> letters;  // what the typing screen draws (UTF-8)
    std::vector<std::string> us_keys;  // the US keys that draw the same letters, if any
};

class ScreensLayouts : public ::testing::TestWithParam<Family> {};

TEST_P(ScreensLayouts, TheKeysOwnLettersAreDrawn) {
    const Family& f = GetParam();
    screens_sim::Run run;
    const std::string picture = shot_after(f.layout, f.keys, &run);
    const auto layouts = run.of("layout");
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].t_us, 0);
    EXPECT_EQ(layouts[0].str("name"), f.layout);
    EXPECT_EQ(layouts[0].str("variant"), "");
    std::vector<std::string> letters;
    for (const auto& e : run.between("fonttext", 8000)) {
        const auto at = static_cast<std::size_t>((e.t_ms() - 8000) / 1000);
        if (letters.size() <= at) letters.push_back(e.str("s"));
    }
    EXPECT_EQ(letters, f.letters);
    // The same letters typed on US keys draw the same picture, pixel for pixel.
    if (!f.us_keys.empty()) {
        EXPECT_EQ(shot_after("us", f.us_keys), picture);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, ScreensLayouts,
    ::testing::Values(
        // QWERTZ: the keys marked Z, Y, Ö, Ü.
        Family{"de", {"Y", "Z", "Semicolon", "LBracket"}, {"Z", "Y", "Ö", "Ü"}, {}},
        Family{"de", {"Y", "Z"}, {"Z", "Y"}, {"Z", "Y"}},
        // AZERTY: the keys marked A, Z, M, &, É.
        Family{"fr", {"Q", "W", "Semicolon", "1", "2"}, {"A", "Z", "M", "&", "É"}, {}},
        Family{"fr", {"Q", "W", "Semicolon"}, {"A", "Z", "M"}, {"A", "Z", "M"}},
        // The ISO key beside left Shift.
        Family{"gb", {"IntlBackslash", "Backslash"}, {"\\", "#"}, {}}),
    [](const auto& info) {
        return std::string(info.param.layout) + "_" + std::to_string(info.index);
    });

TEST(ScreensLayouts, TheNameIsEarnedOnItsLayout) {
    // ÉLO as UTF-8, as a shell passes it (code page 437 90h): on AZERTY the key marked É.
    const auto run =
        run_sim("6000 key Space\n8000 type \xC3\xA9lo\n",
                {"--layout", "fr", "--until", "14000", "--trace-only", "rect"}, {"\xC3\x89LO"});
    EXPECT_EQ(run.status, 124) << run.errors;
    EXPECT_TRUE(run.errors.empty()) << run.errors;
    const auto sparks = run.of("rect");
    ASSERT_FALSE(sparks.empty()) << "no finale";
    EXPECT_GT(sparks.front().t_ms(), 10000);
}

TEST(ScreensLayouts, ALetterNoKeyGivesIsLeftOutWithAWarning) {
    // On US no key gives é: the name is LO, and typing L O earns it. The name's bytes are
    // code page 437 as they stand (82h), as older scripts give them.
    const auto run =
        run_sim("6000 key Space\n8000 type LO\n",
                {"--raw-words", "--until", "13000", "--trace-only", "rect"}, {"\x82LO"});
    EXPECT_EQ(run.status, 124) << run.errors;
    EXPECT_EQ(run.errors,
              "jox-sim: no key on this keyboard gives '\xC3\xA9', so the name is 'LO'\n");
    EXPECT_FALSE(run.of("rect").empty()) << "no finale";
}

TEST(ScreensLayouts, UnknownLayoutsAreUsageErrors) {
    for (const char* bad : {"xx", "de:nosuchvariant", "de:"}) {
        const auto run = run_sim("", {"--layout", bad, "--until", "100"});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.errors.find("--layout"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.trace.empty()) << "the run started";
    }
}

TEST(ScreensLayouts, ACharacterTheLayoutCannotTypeIsAScriptError) {
    const auto run = run_sim("6000 type \xC5\x81\n", {"--layout", "fr", "--until", "100"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("line 1: no key types the character \"\\xC5\\x81\" on the fr layout"),
              std::string::npos)
        << run.errors;
}

}  // namespace
