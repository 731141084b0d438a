// The magic name and its finale through jox-sim: which typings complete the name, the spark
// screen and its ends (a key, a held key's release, 120 seconds), and typing after it.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/screens_sim.h"

namespace {

using screens_sim::Event;
using screens_sim::Run;
using screens_sim::run_sim;

// The title ends with a key at 6000 ms; the keys of each case follow from 8000 ms, one a
// second, so none lands inside a sweep.
constexpr const char* kTitleKey = "6000 key Space\n";

std::string keys_from_8000(const std::vector<std::string>& keys) {
    std::string script = kTitleKey;
    int t = 8000;
    for (const auto& k : keys) {
        script += std::to_string(t) + " key " + k + "\n";
        t += 1000;
    }
    return script;
}

struct NameCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> keys;
    bool completes;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreensMagicName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ScreensMagicName, CompletesOnlyWhenTypedInOrder) {
    const auto& c = GetParam();
    const double last_key_ms = 8000.0 + 1000.0 * static_cast<double>(c.keys.size() - 1);
    const auto run = run_sim(keys_from_8000(c.keys),
                             {"--until", std::to_string(static_cast<int>(last_key_ms) + 4000),
                              "--trace-only", "vector,rect"},
                             c.words);
    ASSERT_EQ(run.status, 124) << run.errors;
    ASSERT_LT(run.hook_installed_ms(), 6000);
    const auto sparks = run.of("rect");
    EXPECT_EQ(!sparks.empty(), c.completes);
    if (c.completes && !sparks.empty()) {
        EXPECT_GT(sparks.front().t_ms(), last_key_ms) << "sparks before the name was complete";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typings, ScreensMagicName,
    ::testing::Values(
        NameCase{"JOX", {}, {"J", "O", "X"}, true},
        // The second J starts the match over.
        NameCase{"JJOX", {}, {"J", "J", "O", "X"}, true},
        // Shift has no character: it sets the match back to the start.
        NameCase{"ShiftBetween", {}, {"J", "LShift", "O", "X"}, false},
        NameCase{"OutOfOrder", {}, {"O", "J", "X"}, false},
        // The name is put in upper case; the letters come out of the table in upper case.
        NameCase{"LowerCaseName", {"ab"}, {"A", "B"}, true},
        // A trailing "!" is not a letter to type.
        NameCase{"NameWithBang", {"VENRA!"}, {"V", "E", "N", "R", "A"}, true},
        // No fall-back but to the first letter: A A A B leaves nothing matched.
        NameCase{"NoFallBack", {"AAB"}, {"A", "A", "A", "B"}, false},
        // F1 gives "1" and keypad minus "-".
        NameCase{"FunctionAndKeypadKeys", {"A1-"}, {"A", "F1", "KPMinus"}, true},
        // Without sound the finale still comes, after a settle instead of the warble; the
        // release of X, 60 ms later, then ends the spark screen at once.
        NameCase{"NoSound", {"NS"}, {"J", "O", "X"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The x where the first character after the name at the top-left went.
std::int64_t first_x_after_name(const Run& run, double from_ms) {
    bool name_seen = false;
    for (const Event& e : run.between("fonttext", from_ms)) {
        if (!name_seen) {
            name_seen = e.str("s") == "JOX!" && e.num("x") == 0 && e.num("y") == 0;
            continue;
        }
        return e.num("x");
    }
    return -1;
}

TEST(ScreensFinale, SparksThenSaverThenTypingGoesOnAfterTheName) {
    const auto run =
        run_sim(R"(
6000  key Space
8000  type JOX
14000 key A          # ends the spark screen; the saver follows
18000 hold B 300     # ends the saver; B is typed after the name
)",
                {"--until", "21000", "--trace-only", "vector,font,fonttext,rect,image,clear"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const auto sparks = run.of("rect");
    ASSERT_GT(sparks.size(), 100u);
    EXPECT_GT(sparks.front().t_ms(), 10000);
    EXPECT_LT(sparks.back().t_ms(), 14100);
    for (const Event& r : sparks) {
        EXPECT_TRUE(r.flag("fill"));
        EXPECT_EQ(r.num("x2") - r.num("x1"), 6);
        EXPECT_EQ(r.num("y2") - r.num("y1"), 6);
        EXPECT_GE(r.num("x1"), -3);
        EXPECT_LE(r.num("x2"), 640 + 3);
        EXPECT_GE(r.num("y1"), -3);
        EXPECT_LE(r.num("y2"), 480 + 3);
    }
    // Not all in one colour.
    EXPECT_TRUE(std::any_of(sparks.begin(), sparks.end(), [&](const Event& r) {
        return r.num("colour") != sparks.front().num("colour");
    }));

    const auto images = run.of("image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_GE(images[0].t_ms(), 14000);
    EXPECT_LT(images[0].t_ms(), 14300);
    EXPECT_GE(images[1].t_ms(), 18000);

    // The name is back at the top-left and B goes right after it, where the first character
    // of the session went.
    const double typing = run.hook_installed_ms();
    const auto first_x = first_x_after_name(run, typing);
    ASSERT_GT(first_x, 0);
    EXPECT_EQ(first_x_after_name(run, images[1].t_ms()), first_x);
    const auto after = run.between("fonttext", images[1].t_ms());
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[1].str("s"), "B");
}

TEST(ScreensFinale, ReleaseOfTheHeldLastLetterEndsTheSparkScreen) {
    const auto run = run_sim(R"(
6000  key Space
8000  type JO
10000 byte 2D        # X pressed and held: a literal byte, so it does not repeat
14000 byte AD        # X released
)",
                             {"--until", "16000", "--trace-only", "vector,rect,image"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const auto sparks = run.of("rect");
    ASSERT_FALSE(sparks.empty());
    // Still sparking just before the release, through the settle steps every 0.6 s...
    EXPECT_FALSE(run.between("rect", 13500, 14000).empty());
    // ...and over at once when it comes.
    EXPECT_LT(sparks.back().t_ms(), 14100);
    const auto images = run.of("image");
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].str("op"), "get");
    EXPECT_GE(images[0].t_ms(), 14000);
    EXPECT_LT(images[0].t_ms(), 14300);
}

TEST(ScreensFinale, SparkScreenEndsByItselfAfter120Seconds) {
    const auto run = run_sim(std::string(kTitleKey) + "8000 type JOX\n",
                             {"--until", "136000", "--trace-only", "vector,rect,image"});
    ASSERT_EQ(run.status, 124) << run.errors;
    const auto sparks = run.of("rect");
    ASSERT_FALSE(sparks.empty());
    const auto images = run.of("image");
    ASSERT_EQ(images.size(), 1u) << "the saver should start and still be running";
    const double spark_time = images[0].t_ms() - sparks.front().t_ms();
    EXPECT_GT(spark_time, 119'800);
    EXPECT_LT(spark_time, 120'500);
}

}  // namespace
