// The settings files: what the user's file, the system's file and the environment each
// give, and the lines that cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/desktop/settings.h"
#include "host/desktop/settings_file.h"

namespace {

using Vars = std::map<std::string, std::string>;

// The tests feed literal file texts and a made-up environment to the settings code and compare
// what comes back. Most go through run(), which hands over the user's text ahead of the system's
// and gathers variables, words and messages into one Outcome. One test then merges such an outcome
// into an environment and passes it to read_settings, so that the two steps are checked together.
// The last two leave run() aside: one looks at where the user's file is sought, the other loads
// real files from a temporary folder.
struct Outcome {
    Vars variables;  // what the files set
    // No value means that no file gave words; a blank words line counts as giving none.
    std::optional<std::vector<std::string>> words;
    std::vector<std::string> messages;
};

// A missing file is nullopt, an existing but empty one is "". The two texts differ only in
// precedence, which is their order in the vector.
Outcome run(const Vars& env, std::optional<std::string> user, std::optional<std::string> system) {
    // The names are mere labels, nothing is opened. They come back in the messages, as in
    // "user.conf:1".
    const std::vector<desktop::SettingsFileText> files = {{"user.conf", std::move(user)},
                                                          {"etc.conf", std::move(system)}};
    Outcome r;
    const auto from = desktop::read_settings_files(
        [&](const char* n) -> const char* {
            // An empty variable is handed on as "" and an absent one as nullptr, so it is the code
            // under test that must treat them alike. The pointer stays good because env outlives
            // the call.
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        files, r.messages);
    for (const auto& [name, value] : from.variables) {
        // Checked before the assignment, since the map would silently swallow a second entry for
        // the same name.
        EXPECT_FALSE(r.variables.count(name)) << name << " set twice";
        r.variables[name] = value;
    }
    r.words = from.words;
    return r;
}

// Each row is compared whole: a variable missing from the expected set must not be given, and a
// message beyond the expected ones is a failure.
TEST(DesktopSettingsFile, WhereEachSettingComesFrom) {
    const struct Case {
        const char* what;
        Vars env;
        // Texts with a NUL byte are built with an explicit length (13 for "fonts = /a", NUL, "b",
        // newline), because a plain literal would end at the NUL.
        std::optional<std::string> user, system;
        // Only what the files add, not the final settings. With JOX_VOLUME=90 in the environment
        // and volume lines in both files, this is empty.
        Vars set;
        std::vector<std::string> said;  // one piece of each message, in order
    } cases[] = {
        {"the user's file over the system's",
         {},
         "volume = 30\n",
         "volume = 70\n",
         {{"JOX_VOLUME", "30"}},
         {}},
        {"the environment over both",
         {{"JOX_VOLUME", "90"}},
         "volume = 30\n",
         "volume = 70\n",
         {},
         {}},
        {"an empty variable counts as unset",
         {{"JOX_VOLUME", ""}},
         "volume = 30\n",
         {},
         {{"JOX_VOLUME", "30"}},
         {}},
        {"the system's file for what the user's leaves out",
         {},
         "scroll-lock-key = Pause\n",
         "window = 1\nscroll-lock-key = F12\n",
         {{"JOX_SCROLL_LOCK_KEY", "Pause"}, {"JOX_WINDOW", "1"}},
         {}},
        {"a bad value falls back to the system's",
         {},
         "volume = loud\n",
         "volume = 20\n",
         {{"JOX_VOLUME", "20"}},
         {"user.conf:1: volume must be a whole number"}},
        {"bad in both: the default",
         {},
         "volume = 101\nkwin-rule = maybe\n",
         "\n\nvideo = mir\nvolume = -1\n",
         {},
         {"user.conf:1: volume", "user.conf:2: kwin-rule must be yes or no",
          "etc.conf:3: video must be x11 or wayland", "etc.conf:4: volume"}},
        {"a bad variable gives way to a file",
         {{"JOX_SCROLL_LOCK_KEY", "Nokey"}},
         "scroll-lock-key = pause\n",
         {},
         {{"JOX_SCROLL_LOCK_KEY", "pause"}},
         {"JOX_SCROLL_LOCK_KEY names no key: \"Nokey\"; using user.conf:1's"}},
        {"a bad variable with no file value is left to the settings' own message",
         {{"JOX_VOLUME", "loud"}},
         "",
         {},
         {},
         {}},
        {"lines that cannot be used, the rest still read",
         {},
         "no equals sign\ncolour = red\n = 5\nvolume = 40\nwindow = maybe\n",
         {},
         {{"JOX_VOLUME", "40"}},
         {"user.conf:1: not \"key = value\"", "user.conf:2: no setting is called \"colour\"",
          "user.conf:3: no setting is called \"\"", "user.conf:5: window must be 1"}},
        {"comments, blanks, CRLF, letter case",
         {},
         "# for the laptop\r\n\r\n  Scroll-Lock-Key\t=  Pause   # no Scroll Lock here\r\n"
         "timing-file = /a#b\n#volume = 1\n",
         {},
         {{"JOX_SCROLL_LOCK_KEY", "Pause"}, {"JOX_TIMING_FILE", "/a#b"}},
         {}},
        {"an empty value is as if not written",
         {},
         "volume = 30\nvolume =\n",
         "volume = 60\n",
         {{"JOX_VOLUME", "60"}},
         {}},
        {"the later line of a key wins",
         {},
         "volume = 30\nvolume = 35\n",
         {},
         {{"JOX_VOLUME", "35"}},
         {}},
        {"every key names its variable",
         {},
         "fonts = /usr/share/jox\nlayout = de:nodeadkeys\nvideo = x11\nkwin-rule = no\n",
         {},
         {{"JOX", "/usr/share/jox"},
          {"JOX_LAYOUT", "de:nodeadkeys"},
          {"JOX_VIDEO", "x11"},
          {"JOX_KWIN_RULE", "no"}},
         {}},
        {"missing files are no error", {}, {}, {}, {}, {}},
        {"what the line says is shown as plain text",
         {},
         "\x1b[2J\a = 1\n",
         {},
         {},
         {"no setting is called \"\\x1B[2J\\x07\""}},
        {"a NUL byte in a value",
         {},
         std::string("fonts = /a\0b\n", 13),
         {},
         {},
         {"user.conf:1: fonts holds a NUL byte"}},
        {"a NUL byte in the value of a key that holds an escape",
         {},
         std::string("\x1b[1m = a\0b\n", 11),
         {},
         {},
         {"user.conf:1: \\x1B[1m holds a NUL byte"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.env, c.user, c.system);
        EXPECT_EQ(r.variables, c.set);
        // The sizes must agree before the loop below indexes both lists. A mismatch ends the whole
        // test, later rows included.
        ASSERT_EQ(r.messages.size(), c.said.size()) << ::testing::PrintToString(r.messages);
        for (std::size_t i = 0; i < c.said.size(); ++i) {
            EXPECT_NE(r.messages[i].find(c.said[i]), std::string::npos) << r.messages[i];
            // Plain ASCII only: an escape byte from the file has to arrive as the four characters
            // \x1B, and a raw newline would fail too.
            for (const char ch : r.messages[i]) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F);
        }
        // No row has a words line, so none may appear.
        EXPECT_FALSE(r.words.has_value());
    }
}

// The lists are not merged: with "Anna NS 2" in the user's file, the system's "Max" is dropped.
// Runs of blanks separate words once, and UTF-8 bytes pass unchanged.
TEST(DesktopSettingsFile, WordsComeFromTheFirstFileThatGivesThem) {
    using Words = std::optional<std::vector<std::string>>;
    const struct {
        std::optional<std::string> user, system;
        Words words;
    } cases[] = {
        {"words = Anna NS  2\n", "words = Max\n", std::vector<std::string>{"Anna", "NS", "2"}},
        {"volume = 3\n", "words = Max G-\n", std::vector<std::string>{"Max", "G-"}},
        {"words =   \n", "words = Max\n", std::vector<std::string>{"Max"}},
        {"words = J\xc3\xb6rg ?\n", {}, std::vector<std::string>{"J\xc3\xb6rg", "?"}},
        {{}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const Outcome r = run({}, c.user, c.system);
        EXPECT_EQ(r.words, c.words) << c.user.value_or("(none)");
        // Falling through a blank words line to the system's file is silent.
        EXPECT_TRUE(r.messages.empty());
    }
}

// The values the files set are what read_settings then takes, the environment's first.
TEST(DesktopSettingsFile, TheSettingsFollowTheFiles) {
    // The environment says 1 and the file below says 0, so s.windowed shows which one won.
    Vars env = {{"JOX_WINDOW", "1"}};
    const Outcome r = run(env, "scroll-lock-key = Pause\nwindow = 0\nvolume = 5\n", {});
    // This overwrites, so the environment keeps its lead only because run() gives back no name
    // that a usable variable has already settled.
    for (const auto& [name, value] : r.variables) env[name] = value;
    std::vector<std::string> messages;
    const desktop::Settings s = desktop::read_settings(
        [&](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(s.windowed);
    EXPECT_EQ(s.volume_percent, 5);
    // Needed before the key is dereferenced below.
    ASSERT_TRUE(s.scroll_lock_key.has_value());
    EXPECT_EQ(s.scroll_lock_key->make.bytes()[0], 0xE1);  // Pause
}

// XDG_CONFIG_HOME counts only when it is an absolute path; empty or relative, it gives way to HOME
// plus .config. With HOME empty or unset as well there is no path at all.
TEST(DesktopSettingsFile, TheUsersFileIsInXdgConfigHomeElseInHome) {
    const struct {
        Vars env;
        std::optional<std::string> path;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/a"}}, "/cfg/jox/jox.conf"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.config/jox/jox.conf"},
        {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/a"}}, "/home/a/.config/jox/jox.conf"},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::user_settings_path([&](const char* n) -> const char* {
                      auto it = c.env.find(n);
                      return it == c.env.end() ? nullptr : it->second.c_str();
                  }),
                  c.path);
    }
}

TEST(DesktopSettingsFile, OnlyARegularReadableFileIsRead) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("jox-settings-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "jox.conf").string();
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // loaded.
    std::ofstream(good) << "volume = 30\n";
    // An empty optional is unequal to any string, so this checks both that the file was read and
    // what it held.
    EXPECT_EQ(desktop::load_settings_file(good).text, "volume = 30\n");
    EXPECT_FALSE(desktop::load_settings_file((dir / "none").string()).text);
    EXPECT_FALSE(desktop::load_settings_file(dir.string()).text);  // a folder
    // A FIFO with no writer is not waited for.
    const std::string fifo = (dir / "fifo").string();
    // Without the FIFO the next check would pass merely because the path is missing. An ordinary
    // blocking open for reading would hang there until a writer came.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(desktop::load_settings_file(fifo).text);
    const std::string locked = (dir / "locked.conf").string();
    std::ofstream(locked) << "volume = 30\n";
    ::chmod(locked.c_str(), 0);
    // Root may read a file whatever its mode, so the check means nothing there.
    if (::geteuid() != 0) {
        EXPECT_FALSE(desktop::load_settings_file(locked).text);
    }
    // A huge file: only its start.
    const std::string big = (dir / "big.conf").string();
    std::ofstream(big) << std::string(desktop::kMaxSettingsFile * 2, '#');
    // Twice the limit goes in and exactly the limit comes out: a long file is cut, not refused.
    EXPECT_EQ(desktop::load_settings_file(big).text->size(), desktop::kMaxSettingsFile);
    std::filesystem::remove_all(dir);
}

}  // namespace
