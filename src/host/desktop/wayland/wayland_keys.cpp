#include "host/desktop/wayland/wayland_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "host/layout/xkb_ptr.h"

namespace desktop {

namespace {

// Linux input codes 0-127 to USB usages (0: none).
constexpr std::array<std::uint8_t, 128> kUsageOfCode = {
    0x00, 0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,  // -, Esc, 1-6
    0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B,  // 7-0, -, =, Backspace, Tab
    0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C,  // Q W E R T Y U I
    0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0, 0x04, 0x16,  // O P [ ] Enter LCtrl A S
    0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33,  // D F G H J K L ;
    0x34, 0x35, 0xE1, 0x31, 0x1D, 0x1B, 0x06, 0x19,  // ' ` LShift \ Z X C V
    0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55,  // B N M , . / RShift KP*
    0xE2, 0x2C, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,  // LAlt Space Caps F1-F5
    0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5F,  // F6-F10 NumLock ScrollLock KP7
    0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59,  // KP8 KP9 KP- KP4 KP5 KP6 KP+ KP1
    0x5A, 0x5B, 0x62, 0x63, 0x00, 0x94, 0x64, 0x44,  // KP2 KP3 KP0 KP. - Zenkaku 102nd F11
    0x45, 0x87, 0x92, 0x93, 0x8A, 0x88, 0x8B, 0x8C,  // F12 Ro Katakana Hiragana Henkan ...
    0x58, 0xE4, 0x54, 0x46, 0xE6, 0x00, 0x4A, 0x52,  // KPEnter RCtrl KP/ SysRq RAlt - Home Up
    0x4B, 0x50, 0x4F, 0x4D, 0x51, 0x4E, 0x49, 0x4C,  // PgUp Left Right End Down PgDn Ins Del
    0x00, 0x7F, 0x81, 0x80, 0x66, 0x67, 0x00, 0x48,  // - Mute Vol- Vol+ Power KP= - Pause
    0x00, 0x85, 0x90, 0x91, 0x89, 0xE3, 0xE7, 0x65,  // - KP, Hangeul Hanja Yen LMeta RMeta Menu
};
// F13-F24.
constexpr std::uint32_t kF13Code = 183;
constexpr std::uint32_t kF24Code = 194;
constexpr int kF13Usage = 0x68;
// xkb keycodes are Linux input codes plus this.
constexpr std::uint32_t kXkbOffset = 8;

using Context = layout::XkbContext;
using Keymap = layout::XkbKeymap;

xkb_keysym_t plain_symbol(xkb_keymap* keymap, xkb_keycode_t key, xkb_level_index_t level = 0) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms) < 1) return XKB_KEY_NoSymbol;
    return syms[0];
}

// A US keyboard's keymap: the key each name and each symbol stands for there.
struct Reference {
    Keymap keymap;
    std::map<xkb_keysym_t, xkb_keycode_t> by_symbol;
};

const Reference& reference(xkb_context* context) {
    static const Reference kReference = [context] {
        Reference r;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        r.keymap.reset(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (r.keymap == nullptr) return r;
        xkb_keymap* km = r.keymap.get();
        // The plain level first, so that a symbol on two levels names its plain key.
        for (xkb_level_index_t level : {0u, 1u}) {
            for (xkb_keycode_t k = xkb_keymap_min_keycode(km); k <= xkb_keymap_max_keycode(km);
                 ++k) {
                const xkb_keysym_t sym = plain_symbol(km, k, level);
                if (sym != XKB_KEY_NoSymbol) r.by_symbol.emplace(sym, k);
            }
        }
        return r;
    }();
    return kReference;
}

}  // namespace

std::optional<int> usage_for_evdev(std::uint32_t code) {
    int usage = 0;
    if (code < kUsageOfCode.size()) {
        usage = kUsageOfCode[code];
    } else if (code >= kF13Code && code <= kF24Code) {
        usage = kF13Usage + static_cast<int>(code - kF13Code);
    }
    if (usage == 0) return std::nullopt;
    return usage;
}

std::optional<KeyTable> KeyTable::from_text(std::string_view text) {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context == nullptr) return std::nullopt;
    // A keymap that does not compile is the compositor's fault: no lines of xkbcommon's own.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const std::string owned(text.substr(0, text.find('\0')));
    const Keymap keymap(xkb_keymap_new_from_string(
        context.get(), owned.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap == nullptr) return std::nullopt;
    xkb_keymap* km = keymap.get();
    const Reference& ref = reference(context.get());
    KeyTable table;
    const xkb_keycode_t last = xkb_keymap_max_keycode(km);
    table.usages_.assign(static_cast<std::size_t>(last) + 1, 0);
    for (xkb_keycode_t k = xkb_keymap_min_keycode(km); k <= last; ++k) {
        xkb_keycode_t position = k;  // where the key sits on a real keyboard
        const char* name = xkb_keymap_key_get_name(km, k);
        const bool known_name =
            ref.keymap != nullptr && name != nullptr &&
            xkb_keymap_key_by_name(ref.keymap.get(), name) != XKB_KEYCODE_INVALID;
        const xkb_keysym_t sym = plain_symbol(km, k);
        if (known_name) {
            position = xkb_keymap_key_by_name(ref.keymap.get(), name);
        } else if (auto found = ref.by_symbol.find(sym); found != ref.by_symbol.end()) {
            position = found->second;
        } else if (ref.keymap != nullptr) {
            continue;  // a key of its own that stands for no key of ours
        }
        if (position < kXkbOffset) continue;
        const auto usage = usage_for_evdev(position - kXkbOffset);
        if (!usage) continue;
        table.usages_[k] = *usage;
        const std::uint32_t c = xkb_keysym_to_utf32(sym);
        if (c != 0) table.unshifted_.emplace_back(*usage, static_cast<char32_t>(c));
    }
    return table;
}

std::optional<int> KeyTable::usage(std::uint32_t key) const {
    const std::uint64_t k = std::uint64_t{key} + kXkbOffset;
    if (k >= usages_.size() || usages_[k] == 0) return std::nullopt;
    return usages_[k];
}

}  // namespace desktop
