// The script read line by line, as jox-sim reads it: checked first, then read again as the
// run takes its events. The events must be parse_script's, in its order, with only a few
// held in memory however long the script is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/script.h"
#include "host/headless/script_input.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for a test's files, removed afterwards.
class HeadlessScriptFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(JOX_BUILD_DIR) / "test-output" /
               (std::string("headless_script_stream_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
};

struct Drained {
    std::vector<headless::ScriptEvent> events;
    std::size_t most_held = 0;
    std::string fault;
};

Drained drain(headless::EventSource& source) {
    Drained d;
    while (const headless::ScriptEvent* e = source.next()) {
        d.most_held = std::max(d.most_held, source.held());
        d.events.push_back(*e);
        source.pop();
    }
    d.fault = source.fault();
    return d;
}

// Checks `input`, then takes every event of it.
Drained check_and_drain(headless::ScriptInput input) {
    const auto checked = headless::check_script(input);
    EXPECT_TRUE(checked) << checked.error();
    auto source = headless::stream_script(std::move(input));
    return drain(*source);
}

// Scripts whose lines' events interleave in time: a key's break after later lines, a text
// typed across later lines, a hold whose break comes last, lines at the same time.
const char* const kInterleaved[] = {
    "",
    "\n# only comments\n\n",
    "0 key A",
    "0 key A\n30 key B\n60 key C\n60 byte 01\n",
    "0 type ab\n500 key C\n1000 key D\n1000 byte 02\n",
    "0 hold A 3000\n100 type xy\n1500 rapid 20 Hello\n1500 reply FE 2\n2999 key Z\n",
    "10 rapid 0 aaa\n10 key B  # same time as the text\n10 make 1e\n70 break 9e\n",
    "0 type !@\n0 type Ab\n30 hold Space 10\n40 key Pause\n3000 reply none 1\n",
    "# start\r\n5 key A\r\n\r\n5 rapid 5 a b\t\r\n 100 hold LShift 0\n100 key Up\n",
    "0 hold A 999999\n1 key B\n2 type zz\n999999 key C\n999999 key D\n1000000 key E",
    "0 rapid 1000 abc\n2000 rapid 1000 def\n4000 type g\n",
    "1 key A\n1 key A\n1 key A\n61 key A\n",
};

TEST(HeadlessScriptStream, GivesParseScriptsEventsInItsOrder) {
    for (const char* script : kInterleaved) {
        SCOPED_TRACE(script);
        const auto parsed = headless::parse_script(script);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        const Drained d = check_and_drain(headless::ScriptInput::of_text(script, "-"));
        EXPECT_EQ(d.events, parsed.events);
        EXPECT_EQ(d.fault, "");
    }
}

// 100 000 lines of keys, texts, holds and same-time lines; one comment runs across many of
// the reader's blocks.
std::string long_script() {
    std::string text = "0 key A # " + std::string(200'000, 'x') + "\n";
    std::int64_t t = 100;
    for (int i = 0; i < 100'000; ++i) {
        switch (i % 7) {
            case 0:
                text += std::to_string(t) + " key B\n";
                break;
            case 1:
                text += std::to_string(t) + " type Ab!\n";
                break;
            case 2:
                text += std::to_string(t) + " rapid 30 xyz\n";
                break;
            case 3:
                text += std::to_string(t) + " hold C 2500\n";
                break;
            case 4:
                text += std::to_string(t) + " byte 01 # the same time as the next\n";
                break;
            case 5:
                text += std::to_string(t) + " make 1e\n\n";
                break;
            case 6:
                text += "# a comment\n";
                break;
        }
        if (i % 7 != 4) t += 200;
    }
    return text;
}

TEST_F(HeadlessScriptFiles, ALongScriptHoldsFewEvents) {
    const std::string text = long_script();
    const auto parsed = headless::parse_script(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_GT(parsed.events.size(), 250'000u);

    headless::ScriptInput input;
    const auto opened = input.open(write("long.txt", text));
    ASSERT_TRUE(opened) << opened.error();
    const Drained d = check_and_drain(std::move(input));
    EXPECT_EQ(d.fault, "");
    EXPECT_TRUE(d.events == parsed.events);  // not printed: hundreds of thousands of events
    // Only the events of the last few lines that are not yet due: a hold's break, the rest of
    // a text (all of them together would be over 250 000).
    EXPECT_LE(d.most_held, 40u);
}

// A pipe cannot be read twice: it is copied as it is checked, and the run reads the copy.
TEST_F(HeadlessScriptFiles, APipeIsReadOnceAndItsCopyAgain) {
    const std::string text = long_script().substr(0, 3'000'000) + "\n";
    for (const std::string& script : {text, std::string()}) {
        const std::string path = (dir_ / "pipe").string();
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(path, std::ios::binary) << script; });
        headless::ScriptInput input;
        const auto opened = input.open(path);
        const Drained d = opened ? check_and_drain(std::move(input)) : Drained{};
        writer.join();
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_TRUE(d.events == headless::parse_script(script).events);
        EXPECT_EQ(d.events.empty(), script.empty());
    }
}

TEST_F(HeadlessScriptFiles, FaultsAreNamed) {
    headless::ScriptInput bad = headless::ScriptInput::of_text("0 key A\n5 key B C\n", "s.txt");
    const auto checked = headless::check_script(bad);
    EXPECT_FALSE(checked);
    EXPECT_EQ(checked.error(), "script s.txt: line 2: unexpected \"C\" at the end of the line");

    headless::ScriptInput missing;
    const auto opened = missing.open((dir_ / "none.txt").string());
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.error().rfind("cannot read the script ", 0), 0u) << opened.error();

    // A folder opens as a file does; reading it is the fault.
    headless::ScriptInput folder;
    const auto folder_opened = folder.open(dir_.string());
    const auto folder_checked =
        folder_opened ? headless::check_script(folder) : pc::Expected<void>(folder_opened);
    EXPECT_FALSE(folder_checked);
    EXPECT_EQ(folder_checked.error().rfind("cannot read the script " + dir_.string() + ": ", 0), 0u)
        << folder_checked.error();
}

// A file changed between the check and the run stops the events where it no longer reads.
TEST_F(HeadlessScriptFiles, AScriptChangedDuringTheRunStopsItsEvents) {
    const std::string path = write("changing.txt", "0 key A\n100 key B\n200 key C\n");
    headless::ScriptInput input;
    ASSERT_TRUE(input.open(path));
    ASSERT_TRUE(headless::check_script(input));
    write("changing.txt", "0 key A\n100 jump\n200 key C\n");
    auto source = headless::stream_script(std::move(input));
    const Drained d = drain(*source);
    EXPECT_EQ(d.fault.rfind("the script " + path + " changed during the run: line 2: ", 0), 0u)
        << d.fault;
    EXPECT_EQ(d.events.size(), 1u);  // A's make: its break is due after the faulty line
}

}  // namespace
