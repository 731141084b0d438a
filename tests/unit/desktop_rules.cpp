// The desktop host's rules that need no display: time keeping, picture layout, settings,
// the message kept for standard error, the one-per-display lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "host/desktop/graphics_message.h"
#include "host/desktop/instance_lock.h"
#include "host/desktop/layout.h"
#include "host/desktop/pacer.h"
#include "host/desktop/settings.h"

namespace {

using desktop::kTickNs;

TEST(DesktopPacer, JumpsOnlyWhenMoreThanATickBehind) {
    desktop::Pacer p(0, 1'000);
    EXPECT_FALSE(p.jump_target(0, 1'000 + kTickNs).has_value());
    auto j = p.jump_target(0, 1'000 + kTickNs + 1);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(*j, kTickNs + 1);
    EXPECT_FALSE(p.jump_target(5 * kTickNs, 1'000).has_value());  // ahead: never jumps
}

TEST(DesktopPacer, ResyncHandsPacingBackWithoutAJumpOrAStall) {
    desktop::Pacer p(0, 0);
    // Sound paced virtual time by the sound card, which ran 30 ms ahead of the system clock.
    const std::int64_t v = 1'030'000'000;
    const std::int64_t r = 1'000'000'000;
    EXPECT_EQ(p.lead_ns(v, r), 30'000'000);  // unsynced: the host would stall 30 ms
    p.resync(v, r);
    EXPECT_EQ(p.lead_ns(v, r), 0);
    EXPECT_EQ(p.due_ns(v + kTickNs), r + kTickNs);
    EXPECT_FALSE(p.jump_target(v, r + kTickNs).has_value());
}

TEST(DesktopLayout, EveryOutputGetsACentredFourByThreePicture) {
    struct Case {
        int w, h;
        desktop::Rect r;
    };
    const Case cases[] = {
        {1280, 1024, {0, 32, 1280, 960}},    // taller than 4:3: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}},  // wider: bars left and right
        {640, 480, {0, 0, 640, 480}},
        {0, 480, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::fit_four_by_three(c.w, c.h), c.r) << c.w << "x" << c.h;
    }
}

TEST(DesktopSettings, PercentAcceptsOnlyWholeNumbersFromZeroToHundred) {
    EXPECT_EQ(desktop::parse_percent("0"), 0);
    EXPECT_EQ(desktop::parse_percent(" 100 "), 100);
    EXPECT_EQ(desktop::parse_percent("42"), 42);
    for (const char* bad : {"", "101", "-1", "50%", "abc", "1e2", "0x10", "99999999999"}) {
        EXPECT_FALSE(desktop::parse_percent(bad).has_value()) << bad;
    }
}

TEST(DesktopSettings, BadValuesAreNamedAndTheDefaultsKept) {
    std::map<std::string, std::string> env = {
        {"JOX_VOLUME", "loud"}, {"JOX_WINDOW", "yes"}, {"JOX_SCROLL_LOCK_KEY", "Nokey"}};
    std::vector<std::string> messages;
    const auto s = desktop::read_settings(
        [&](const char* n) { return env.count(n) ? env[n].c_str() : nullptr; }, messages);
    EXPECT_EQ(s.volume_percent, desktop::kDefaultVolumePercent);
    EXPECT_FALSE(s.windowed);
    EXPECT_FALSE(s.scroll_lock_key.has_value());
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("JOX_VOLUME"), std::string::npos);
    EXPECT_NE(messages[2].find("Nokey"), std::string::npos);
}

// A key name from the environment is shown in a message on the terminal: bytes that could
// steer it (escapes, bells) are written out, and a long name is cut.
TEST(DesktopSettings, AnUnknownKeyNameIsQuotedAsPlainText) {
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"\x1b[2J\a", "\"\\x1B[2J\\x07\""},
        {"F\xc3\xa9", "\"F\\xC3\\xA9\""},
        {"back\\slash", "\"back\\x5Cslash\""},
        {std::string(100, 'k'), "\"" + std::string(40, 'k') + "...\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> messages;
        desktop::read_settings(
            [&](const char* n) {
                return std::string_view(n) == "JOX_SCROLL_LOCK_KEY" ? c.value.c_str() : nullptr;
            },
            messages);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.shown), std::string::npos) << messages[0];
        for (const char ch : messages[0])
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << static_cast<int>(ch);
    }
}

TEST(DesktopSettings, GoodValuesAreTaken) {
    std::map<std::string, std::string> env = {
        {"JOX_VOLUME", "0"}, {"JOX_WINDOW", "1"}, {"JOX_SCROLL_LOCK_KEY", "pause"}};
    std::vector<std::string> messages;
    const auto s = desktop::read_settings(
        [&](const char* n) { return env.count(n) ? env[n].c_str() : nullptr; }, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.volume_percent, 0);
    EXPECT_TRUE(s.windowed);
    ASSERT_TRUE(s.scroll_lock_key.has_value());
    EXPECT_EQ(s.scroll_lock_key->make.bytes()[0], 0xE1);
}

TEST(DesktopSettings, InstalledFontsOnlyWhenNoneLieBesideTheProgram) {
    auto only = [](std::string present) {
        return [present](const std::string& p) { return p == present; };
    };
    // A build tree: fonts beside the program, no JOX given.
    EXPECT_FALSE(
        desktop::default_font_dir("/opt/x/bin", "../share/jox", only("/opt/x/bin/ROMAN.FON")));
    // Installed: the share directory.
    EXPECT_EQ(desktop::default_font_dir("/opt/x/bin", "../share/jox",
                                        only("/opt/x/bin/../share/jox/ROMAN.FON")),
              "/opt/x/bin/../share/jox");
    // Neither: the program's own search takes over.
    EXPECT_FALSE(desktop::default_font_dir("/opt/x/bin", "../share/jox", only("")));
}

TEST(DesktopGraphicsMessage, KeepsTheTextSinceTheLastClearOrModeSet) {
    desktop::GraphicsMessage m;
    m.trace().emit(1, "text", {{"s", "old"}});
    m.trace().emit(2, "mode", {{"mode", 18}, {"ok", true}});
    m.trace().emit(3, "text", {{"s", "Error: Can't set font"}});
    EXPECT_EQ(m.last_text(), "Error: Can't set font");
    m.trace().emit(4, "clear");
    EXPECT_EQ(m.last_text(), "");
}

TEST(DesktopGraphicsMessage, ThroughTheTrace) {
    desktop::GraphicsMessage m;
    m.trace().emit(0, "mode", {{"mode", 18}, {"ok", true}});
    m.trace().emit(1, "text", {{"s", "\n\n A \"quoted\"\x01 line"}});
    m.trace().emit(2, "line", {{"x1", 0}});  // not listened to
    EXPECT_EQ(m.last_text(), "A \"quoted\"\xE2\x98\xBA line");
}

TEST(DesktopInstanceLock, ASecondTakerIsRefusedUntilTheFirstLets) {
    const std::string display = ":test-" + std::to_string(getpid());
    bool held = true;
    auto first = desktop::InstanceLock::take(display, held);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(held);
    // flock locks belong to the open file, so a second open in this process is refused too.
    auto second = desktop::InstanceLock::take(display, held);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(held);
    first.reset();
    auto third = desktop::InstanceLock::take(display, held);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(desktop::InstanceLock::file_name(":0/../x"), "jox-_0_.._x.lock");
}

}  // namespace
