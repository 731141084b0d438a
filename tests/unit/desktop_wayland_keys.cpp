// The compositor's keys: Linux input codes to USB usages, and keymaps (a real keyboard's, a
// virtual keyboard's own) to the keys they stand for.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/desktop/keyboard/keymap.h"
#include "host/desktop/wayland/wayland_keys.h"

namespace {

using desktop::KeyTable;
using desktop::usage_for_evdev;

// Linux input codes.
constexpr std::uint32_t kKeyY = 21;
constexpr std::uint32_t kKeyA = 30;

TEST(DesktopWaylandKeys, MainBlockCodesAreTheirOwnSet1Codes) {
    // Linux numbers the main block, the function keys and the keypad by the PC's own make
    // codes: through the usage table, each comes back as itself.
    for (std::uint32_t code = 1; code <= 88; ++code) {
        if (code == 84 || code == 85) continue;  // no key, and a Japanese key
        const auto usage = usage_for_evdev(code);
        ASSERT_TRUE(usage) << code;
        const auto key = desktop::set1_for_usage(*usage);
        ASSERT_TRUE(key) << code;
        ASSERT_EQ(key->make.size, 1u) << code;
        EXPECT_EQ(key->make.data[0], code) << code;
    }
}

TEST(DesktopWaylandKeys, ExtendedAndMissingCodes) {
    struct Case {
        std::uint32_t code;
        std::optional<int> usage;
    };
    const Case cases[] = {
        {96, 0x58},  {97, 0xE4},  {98, 0x54},  {99, 0x46},  {100, 0xE6},
        {102, 0x4A}, {103, 0x52}, {108, 0x51}, {111, 0x4C}, {119, 0x48},
        {125, 0xE3}, {127, 0x65}, {183, 0x68}, {194, 0x73}, {0, {}},
        {84, {}},    {101, {}},   {195, {}},   {128, {}},   {0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(usage_for_evdev(c.code), c.usage) << c.code;
}

std::string keymap_text(const char* layout) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::string text;
    if (keymap != nullptr) {
        char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        text = s;
        std::free(s);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

char32_t unshifted_of(const KeyTable& table, int usage) {
    for (const auto& [u, c] : table.unshifted()) {
        if (u == usage) return c;
    }
    return 0;
}

TEST(DesktopWaylandKeys, RealKeyboardKeepsPositionsWhateverTheLayout) {
    // A German keyboard: the key beside T is Z there, yet it is the US keyboard's Y position
    // (the set-1 code a PC keyboard sends); its character follows the keymap.
    const std::string text = keymap_text("de");
    ASSERT_FALSE(text.empty());
    // The compositor's keymap may end in a NUL byte.
    const auto table = KeyTable::from_text(std::string_view(text.c_str(), text.size() + 1));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->usage(kKeyY), 0x1C);
    EXPECT_EQ(table->usage(kKeyA), 0x04);
    EXPECT_EQ(unshifted_of(*table, 0x1C), U'z');
    EXPECT_EQ(unshifted_of(*table, 0x04), U'a');
    EXPECT_EQ(unshifted_of(*table, 0x2F), U'ü');
}

TEST(DesktopWaylandKeys, VirtualKeyboardKeysGoByTheirSymbols) {
    // A virtual keyboard's keymap of its own (as wtype uploads it): keycodes in the order
    // used, named by nothing a real keyboard has.
    const std::string text = R"km(xkb_keymap {
xkb_keycodes "(unnamed)" { minimum = 8; maximum = 14; <K1> = 9; <K2> = 10; <K3> = 11; <K4> = 12; <K5> = 13; };
xkb_types "(unnamed)" { include "complete" };
xkb_compatibility "(unnamed)" { include "complete" };
xkb_symbols "(unnamed)" {
key <K1> {[ Control_L ]}; key <K2> {[ Scroll_Lock ]}; key <K3> {[ A ]}; key <K4> {[ U263A ]};
key <K5> {[ space ]};
};
};)km";
    const auto table = KeyTable::from_text(text);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->usage(1), 0xE0);          // Control_L: the left Ctrl key
    EXPECT_EQ(table->usage(2), 0x47);          // Scroll Lock
    EXPECT_EQ(table->usage(3), 0x04);          // a capital A is the A key
    EXPECT_EQ(table->usage(4), std::nullopt);  // a symbol no key of ours types
    EXPECT_EQ(table->usage(5), 0x2C);
    EXPECT_EQ(table->usage(6), std::nullopt);  // beyond the keymap
}

TEST(DesktopWaylandKeys, KeymapThatDoesNotCompileIsRefused) {
    EXPECT_FALSE(KeyTable::from_text(""));
    EXPECT_FALSE(KeyTable::from_text("xkb_keymap { this is not a keymap"));
    EXPECT_FALSE(KeyTable::from_text(std::string(1000, '\xff')));
}

}  // namespace
