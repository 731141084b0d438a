// The web page's settings (its address) and the browser's key names.
#include "host/web/web_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/options.h"
#include "pc/usb_keys.h"

namespace {

using Words = std::vector<std::string>;

// 2026-03-04 05:06:07 as a PC's clock would show it.
constexpr std::int64_t kNow = 1772600767;

struct WordsCase {
    const char* query;
    Words words;
};

// The words come out in a fixed order, name first and size last, whatever the order in the
// address. A switch set to 1 gives no word, since only a departure from the default needs one.
TEST(WebSettings, TheAddressGivesTheProgramsWords) {
    // sound=0 hides greys=0: the pair gives only NS, while greys=0 without it gives G-. Names are
    // decoded first, so %4A%6fX%21 reads as JoX!, and a name of spaces alone counts as no name.
    const WordsCase cases[] = {
        {"", {}},
        {"?", {}},
        {"?name=VENRA!&sound=0&size=4&greys=0&lights=0", {"VENRA!", "NS", "L-", "4"}},
        {"?name=VENRA!&greys=0&lights=0&size=4", {"VENRA!", "G-", "L-", "4"}},
        {"?sound=1&greys=1&lights=1", {}},
        {"name=Ann+Lee", {"Ann Lee"}},
        {"?name=%4A%6fX%21", {"JoX!"}},
        {"?size=1&name=BO", {"BO", "1"}},
        {"?name=", {}},
        {"?name=%20%20", {}},
        {"?&&name=JO&&", {"JO"}},
        {"?sound=0&greys=0", {"NS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto s = web::read_settings(c.query, kNow);
        EXPECT_EQ(s.words, c.words);
        // front() is reached only when the check fails, and then the list has an entry, so it is
        // not called on an empty vector.
        EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    }
    // A name of 100 letters is cut to its first 79, not refused.
    const auto long_name = web::read_settings("?name=" + std::string(100, 'A'), kNow);
    EXPECT_EQ(long_name.words, Words{std::string(79, 'A')});
}

// A query with one bad value, and what must remain of it once that value is dropped.
struct BadCase {
    const char* query;
    Words words;          // what is used in its place
    const char* message;  // a part of the one line
};

TEST(WebSettings, ABadValueGivesOneLineAndTheDefault) {
    // Names are checked after decoding, so %3F is refused as "?". A date must exist in the
    // calendar, and 1979-12-31 is refused although it does. Shot times may not go down (300,200)
    // or end in a comma.
    const BadCase cases[] = {
        {"?sound=2", {}, "sound \"2\" is not 0 or 1"},
        {"?greys=off&name=JO", {"JO"}, "greys \"off\" is not 0 or 1"},
        {"?lights=", {}, "lights \"\" is not 0 or 1"},
        {"?size=0", {}, "size \"0\" is not a whole number from 1 to 99"},
        {"?size=100", {}, "size \"100\""},
        {"?size=-4", {}, "size \"-4\""},
        {"?size=4x", {}, "size \"4x\""},
        {"?name=NS", {}, "name \"NS\" is one of the settings' own words"},
        {"?name=4", {}, "name \"4\" is one of the settings' own words"},
        {"?name=%3F", {}, "name \"?\" is one of the settings' own words"},
        {"?name=A%0AB", {}, "name \"A\\x0AB\" has characters a keyboard cannot type"},
        {"?exitkey=Banana", {}, "exitkey \"Banana\" is not a key name"},
        {"?exitkey=A", {}, "exitkey \"A\" types or shifts"},
        {"?colour=red&name=JO", {"JO"}, "unknown setting \"colour\""},
        {"?date=2026-02-30", {}, "date \"2026-02-30\" is not a date"},
        {"?date=1979-12-31", {}, "date \"1979-12-31\""},
        {"?clock=24:00:00", {}, "clock \"24:00:00\" is not a time of day"},
        {"?test=1&test-shots=300,200", {}, "test-shots \"300,200\""},
        {"?test=1&test-shots=300,", {}, "test-shots \"300,\""},
        {"?test=1&test-until=soon", {}, "test-until \"soon\""},
        {"?test=yes", {}, "test \"yes\" is not 0 or 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The last argument says that the page comes from this computer. Without it the rows with
        // test=1 would get the refusal of test mode and not the message about their own value.
        const auto s = web::read_settings(c.query, kNow, true);
        EXPECT_EQ(s.words, c.words);
        // Exactly one line per bad value; the assertion also guards the [0] below.
        ASSERT_EQ(s.messages.size(), 1u);
        EXPECT_NE(s.messages[0].find(c.message), std::string::npos) << s.messages[0];
    }
}

TEST(WebSettings, DateAndClockFixTheStartAndEitherAloneKeepsTheOtherHalfOfNow) {
    // Seconds from the epoch to the midnight that starts the day, so a time of day is simply
    // added: 10:00:00 is 36000.
    const auto day = [](int y, int m, int d) { return headless::days_from_civil(y, m, d) * 86400; };
    // With neither date nor clock no fixed start is given at all, which differs from a start equal
    // to now.
    EXPECT_FALSE(web::read_settings("?name=JO", kNow).start_calendar_s.has_value());
    EXPECT_EQ(web::read_settings("?date=2026-01-01&clock=10:00:00", kNow).start_calendar_s,
              day(2026, 1, 1) + 36000);
    // The date is replaced and the time of kNow, 05:06:07, stays.
    EXPECT_EQ(web::read_settings("?date=2030-12-24", kNow).start_calendar_s,
              day(2030, 12, 24) + 5 * 3600 + 6 * 60 + 7);
    // The reverse: the day of kNow stays and the clock gives its last second, 86399.
    EXPECT_EQ(web::read_settings("?clock=23:59:59", kNow).start_calendar_s,
              day(2026, 3, 4) + 86399);
    // A bad half: the browser's own for that half.
    EXPECT_EQ(web::read_settings("?date=tomorrow&clock=00:00:01", kNow).start_calendar_s,
              day(2026, 3, 4) + 1);
}

TEST(WebSettings, TheTestModeTakesAScriptItsShotsAndItsEnd) {
    // Puts test=1 in front and reads the query as a page from this computer, the two things that
    // test settings need.
    const auto test = [](const std::string& query) {
        return web::read_settings("?test=1&" + query, kNow, true);
    };
    const auto s =
        test("test-script=3000+key+A%0A4000+type+JOX&test-shots=3000,5000,5000&date=2026-01-01");
    ASSERT_TRUE(s.test.has_value());
    EXPECT_EQ(s.test->script, "3000 key A\n4000 type JOX");
    // Equal times are allowed, so two shots may be taken at 5000.
    EXPECT_EQ(s.test->shots_ms, (std::vector<std::int64_t>{3000, 5000, 5000}));
    EXPECT_EQ(s.test->until_ms, 5001);  // just after the last shot
    EXPECT_EQ(test("test-shots=10&test-until=90000").test->until_ms, 90000);
    // An end before the last shot is moved to just after it: 5 is asked for, the shot is at 10, so
    // the end is 11. The 90000 above is late enough and stays.
    EXPECT_EQ(test("test-shots=10&test-until=5").test->until_ms, 11);
    // test=1 with no test setting beside it starts no test.
    EXPECT_FALSE(test("name=JO").test.has_value());
}

// A query with test settings and where its page came from; both must be right for them to be
// taken.
struct RefusedTestCase {
    const char* query;
    bool from_this_computer;
    const char* message;  // a part of the one line
};

// A link to the page must not end JOX or type for the child: the test settings are taken
// only with test=1 on a page served from this computer.
TEST(WebSettings, TheTestSettingsAreRefusedWithoutTestOneFromThisComputer) {
    // The message depends on what is lacking: without test=1 it is "need test=1" wherever the page
    // came from, and with test=1 from elsewhere it names the computer. Three refused settings in
    // one address still give a single line.
    const RefusedTestCase cases[] = {
        {"?test-until=1", true, "need test=1"},
        {"?test-until=1", false, "need test=1"},
        {"?test-script=0+type+AAA&test-shots=10&test-until=20", false, "need test=1"},
        {"?test=1&test-until=1", false, "test=1 is taken only on a page served from this computer"},
        {"?test=0&test-until=1", true, "need test=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The name added at the end shows that a refusal drops only the test settings and leaves
        // the rest in force.
        const auto s =
            web::read_settings(std::string(c.query) + "&name=JO", kNow, c.from_this_computer);
        EXPECT_FALSE(s.test.has_value());
        EXPECT_EQ(s.words, Words{"JO"});
        ASSERT_EQ(s.messages.size(), 1u);
        EXPECT_NE(s.messages[0].find(c.message), std::string::npos) << s.messages[0];
    }
    // test=1 by itself asks for nothing, so it is neither refused nor turned into a test.
    const auto alone = web::read_settings("?test=1", kNow, true);
    EXPECT_TRUE(alone.messages.empty());
    EXPECT_FALSE(alone.test.has_value());
}

TEST(WebSettings, TheExitKeyIsAKeyThatTypesNothing) {
    for (const char* name : {"pause", "F1", "F12", "RCtrl", "Menu", "ContextMenu", "Ins", "Del",
                             "PgDn", "Up", "PrintScreen", "F13", "F24"}) {
        SCOPED_TRACE(name);
        const auto s = web::read_settings(std::string("?exitkey=") + name, kNow);
        ASSERT_TRUE(s.scroll_lock_key.has_value());
        EXPECT_TRUE(s.messages.empty());
    }
    // Here upper and lower case do not matter: "pause" finds the same key as "Pause".
    EXPECT_EQ(web::read_settings("?exitkey=pause", kNow).scroll_lock_key->make,
              pc::find_key("Pause")->make);
    // Keys that type, shift or switch a lock: the child would lose them.
    for (const char* name :
         {"A", "KeyA", "5", "Space", "Enter", "Tab", "Backspace", "Esc", "KP7", "KPEnter", "LShift",
          "LCtrl", "Alt", "RAlt", "CapsLock", "NumLock", "Minus", "IntlBackslash"}) {
        SCOPED_TRACE(name);
        const auto s = web::read_settings(std::string("?exitkey=") + name, kNow);
        EXPECT_FALSE(s.scroll_lock_key.has_value());
        ASSERT_EQ(s.messages.size(), 1u);
        EXPECT_NE(s.messages[0].find("types or shifts"), std::string::npos) << s.messages[0];
    }
}

TEST(WebSettings, DecodingKeepsABrokenEscapeAsItStands) {
    // A plus sign becomes a space and %41 an A, but %2 has only one digit and is kept letter for
    // letter.
    EXPECT_EQ(web::decode_component("a%41+b%2"), "aA b%2");
    EXPECT_EQ(web::decode_component("%zz%"), "%zz%");
    // The length is given because a plain literal would end at the zero byte, and the x after it
    // would not be compared.
    EXPECT_EQ(web::decode_component("%00x"), std::string("\0x", 2));
}

TEST(WebSettings, TheLayoutWordGivesEachKnownKeysScanCodeAndCharacter) {
    using K = web::LayoutKey;
    // Each entry is a key name, a colon and the character's code in decimal: KeyQ:97 is scan code
    // 0x10 giving "a", as on a French keyboard. The result keeps the order of the entries.
    EXPECT_EQ(web::read_layout_word("KeyQ:97,KeyW:122,Digit2:233,IntlBackslash:60"),
              (std::vector<K>{{0x10, U'a'}, {0x11, U'z'}, {0x03, U'\u00e9'}, {0x56, U'<'}}));
    // Unknown names, extended keys, control characters, broken entries: passed over.
    EXPECT_EQ(web::read_layout_word("Fn:97,NumpadDivide:47,KeyA:10,KeyB,KeyC:x,KeyD:1114112,,"
                                    "KeyE:127,Semicolon:246"),
              (std::vector<K>{{0x27, U'\u00f6'}}));
    EXPECT_TRUE(web::read_layout_word("").empty());
}

struct NameCase {
    const char* name;
    int usage;
};

// The numbers are USB HID keyboard usages, in which A to Z run from 4 to 29.
TEST(WebKeys, TheBrowsersKeyNamesGiveTheirUsages) {
    const NameCase cases[] = {
        {"KeyA", 4},         {"KeyZ", 29},           {"Digit0", 39},         {"Escape", 41},
        {"Backslash", 49},   {"IntlBackslash", 100}, {"ScrollLock", 71},     {"Pause", 72},
        {"NumpadEnter", 88}, {"ShiftLeft", 225},     {"AltRight", 230},      {"MetaLeft", 227},
        {"F12", 69},         {"PrintScreen", 70},    {"AudioVolumeUp", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc::usage_for_name(c.name), c.usage);
        // A usage with no set 1 scan code could not be passed on to the PC's keyboard, so each
        // name here must have both.
        EXPECT_TRUE(pc::set1_for_usage(c.usage).has_value());
    }
    // Names must match exactly: neither a lower-case "keya" nor a trailing space is accepted.
    for (const char* unknown : {"", "Fn", "keya", "KeyA ", "Unidentified"})
        EXPECT_FALSE(pc::usage_for_name(unknown).has_value()) << unknown;
}

}  // namespace
