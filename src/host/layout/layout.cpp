// Layout tables from the system's keyboard data (libxkbcommon).
#include "host/layout/layout.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <memory>

#include "pc/cp437.h"
#include "pc/key_names.h"

namespace layout {
namespace {

constexpr std::uint8_t kIsoKey = 0x56;
constexpr std::uint8_t kSpaceBar = 0x39;
constexpr xkb_keycode_t kEvdevOffset = 8;  // XKB keycode = evdev code + 8; evdev = set 1 here
constexpr char kNoChar = '~';

struct ContextFree {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StateFree {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};
using Context = std::unique_ptr<xkb_context, ContextFree>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;
using State = std::unique_ptr<xkb_state, StateFree>;

void quiet_log(xkb_context*, xkb_log_level, const char*, va_list) {}

Context new_context() {
    Context ctx(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (ctx) {
        xkb_context_set_log_fn(ctx.get(), quiet_log);
        xkb_context_set_log_level(ctx.get(), XKB_LOG_LEVEL_CRITICAL);
    }
    return ctx;
}

Keymap compile(xkb_context& ctx, const std::string& layouts, const std::string& variants,
               const std::string& options) {
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), variants.c_str(),
                               options.c_str()};
    return Keymap(xkb_keymap_new_from_names(&ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

bool valid_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// The spacing form of a dead key's accent, or 0 for a key that is no dead key.
char32_t dead_accent(xkb_keysym_t sym) {
    switch (sym) {
        case XKB_KEY_dead_grave:
            return U'`';
        case XKB_KEY_dead_circumflex:
            return U'^';
        case XKB_KEY_dead_tilde:
            return U'~';
        case XKB_KEY_dead_acute:
            return 0x00B4;
        case XKB_KEY_dead_diaeresis:
            return 0x00A8;
        case XKB_KEY_dead_cedilla:
            return 0x00B8;
        case XKB_KEY_dead_abovering:
            return 0x02DA;
        case XKB_KEY_dead_macron:
            return 0x00AF;
        default:
            return 0;
    }
}

bool is_dead(xkb_keysym_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

// The BIOS character of a keysym: its Unicode character (a dead key's accent) in code
// page 437, control characters excluded; 0 for none.
std::uint8_t bios_char(xkb_keysym_t sym) {
    if (sym == XKB_KEY_NoSymbol) return 0;
    char32_t u = is_dead(sym) ? dead_accent(sym) : xkb_keysym_to_utf32(sym);
    if (u < 0x20 || u == 0x7F) return 0;
    return pc::unicode_to_cp437(u).value_or(0);
}

// The typing screen's character for a key's unshifted character.
char table_char_of(char32_t u) {
    if (u < 0x20 || u == 0x7F) return kNoChar;
    const auto upper = pc::unicode_to_cp437(unicode_upper(u));
    const auto plain = pc::unicode_to_cp437(u);
    const auto c = upper ? upper : plain;
    return c ? static_cast<char>(*c) : kNoChar;
}

// The typing screen's character for a key's unshifted keysym.
char table_char(xkb_keysym_t sym) {
    if (is_dead(sym)) {
        if (sym == XKB_KEY_dead_circumflex) return '^';
        if (sym == XKB_KEY_dead_grave) return '`';
        return kNoChar;
    }
    return table_char_of(static_cast<char32_t>(xkb_keysym_to_utf32(sym)));
}

// The key's unshifted character on the US layout, or 0.
char32_t us_unshifted(std::uint8_t scan) {
    for (char c = ' '; c < 0x7F; ++c) {
        const auto typed = pc::key_for_char(c);
        if (typed && !typed->shift && typed->key.make.size == 1 && typed->key.make.data[0] == scan)
            return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return 0;
}

struct Levels {
    xkb_mod_mask_t shift = 0;
    xkb_mod_mask_t lock = 0;
    xkb_mod_mask_t level3 = 0;
};

Levels level_masks(xkb_keymap& keymap) {
    auto mask = [&](const char* name) -> xkb_mod_mask_t {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(&keymap, name);
        return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << i;
    };
    return {mask(XKB_MOD_NAME_SHIFT), mask(XKB_MOD_NAME_CAPS), mask("Mod5")};
}

xkb_keysym_t sym_at(xkb_state& state, xkb_mod_mask_t mods, unsigned group, std::uint8_t scan) {
    xkb_state_update_mask(&state, mods, 0, 0, 0, 0, group);
    return xkb_state_key_get_one_sym(&state, scan + kEvdevOffset);
}

}  // namespace

std::optional<LayoutName> parse_layout_name(std::string_view text) {
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view variant =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (name.empty() || name.size() > 64 || variant.size() > 64) return std::nullopt;
    if (colon != std::string_view::npos && variant.empty()) return std::nullopt;
    for (char c : name)
        if (!valid_name_char(c)) return std::nullopt;
    for (char c : variant)
        if (!valid_name_char(c)) return std::nullopt;
    return LayoutName{std::string(name), std::string(variant)};
}

Tables us_tables(std::span<const char, kTableSize> us_table) {
    Tables t;
    std::copy(us_table.begin(), us_table.end(), t.scan_chars.begin());
    return t;
}

Built build_tables(xkb_keymap& keymap, unsigned group, const LayoutName& name,
                   std::span<const char, kTableSize> us_table) {
    Built built;
    if (name.is_us()) {
        built.tables = us_tables(us_table);
        return built;
    }
    if (group >= xkb_keymap_num_layouts(&keymap)) {
        built.error = "the keymap has no layout " + std::to_string(group + 1);
        return built;
    }
    // The US layout beside it, for the comparison.
    const Context ctx = new_context();
    if (!ctx) {
        built.error = "cannot read the system's keyboard data";
        return built;
    }
    const Keymap us = compile(*ctx, "us", "", "");
    const State us_state(us ? xkb_state_new(us.get()) : nullptr);
    const State state(xkb_state_new(&keymap));
    if (!us_state || !state) {
        built.error = "cannot read the US layout from the system's keyboard data";
        return built;
    }
    Tables t = us_tables(us_table);
    t.name = name;
    pc::KeyboardLayout bios;
    bios.name = name.name;
    bios.variant = name.variant;
    const Levels m = level_masks(keymap);
    for (int s = 0; s < pc::kLayoutKeys; ++s) {
        const auto scan = static_cast<std::uint8_t>(s);
        if (!pc::KeyboardLayout::is_character_key(scan)) continue;
        const xkb_keysym_t plain = sym_at(*state, 0, group, scan);
        pc::LayoutKey& k = bios.keys[scan];
        k.plain = bios_char(plain);
        k.shift = bios_char(sym_at(*state, m.shift, group, scan));
        k.caps = bios_char(sym_at(*state, m.lock, group, scan));
        k.caps_shift = bios_char(sym_at(*state, m.lock | m.shift, group, scan));
        if (m.level3 != 0) {
            k.altgr = bios_char(sym_at(*state, m.level3, group, scan));
            k.shift_altgr = bios_char(sym_at(*state, m.level3 | m.shift, group, scan));
            // A key whose third level repeats its first has nothing of its own there.
            if (k.altgr == k.plain && k.shift_altgr == k.shift) k.altgr = k.shift_altgr = 0;
        }
        if (plain == XKB_KEY_NoSymbol) continue;
        const xkb_keysym_t us_plain = sym_at(*us_state, 0, 0, scan);
        const bool differs = scan == kIsoKey ? name.name != "us" : plain != us_plain;
        if (differs) t.scan_chars[scan] = table_char(plain);
    }
    t.bios = std::move(bios);
    built.tables = std::move(t);
    return built;
}

Built build_tables(const LayoutName& name, std::span<const char, kTableSize> us_table,
                   std::string_view options) {
    Built built;
    if (name.is_us() && options.empty()) {
        built.tables = us_tables(us_table);
        return built;
    }
    const Context ctx = new_context();
    if (!ctx) {
        built.error = "cannot read the system's keyboard data";
        return built;
    }
    const Keymap keymap = compile(*ctx, name.name, name.variant, std::string(options));
    if (!keymap) {
        built.error = "no keyboard layout \"" + name.text() + "\" in the system's keyboard data";
        return built;
    }
    return build_tables(*keymap, 0, name, us_table);
}

void use_unshifted(Tables& tables, std::uint8_t scan, char32_t c,
                   std::span<const char, kTableSize> us_table) {
    if (scan >= pc::kLayoutKeys || !pc::KeyboardLayout::is_character_key(scan)) return;
    if (c < 0x20 || c == 0x7F) return;
    const bool differs = scan == kIsoKey ? tables.name.name != "us" : c != us_unshifted(scan);
    tables.scan_chars[scan] = differs ? table_char_of(c) : us_table[scan];
    if (tables.bios) tables.bios->keys[scan].plain = pc::unicode_to_cp437(c).value_or(0);
}

std::optional<Stroke> stroke_for(const Tables& tables, char32_t c) {
    if (c == U' ') return Stroke{kSpaceBar};
    if (!tables.bios) {
        if (c >= 0x80) return std::nullopt;
        const auto typed = pc::key_for_char(static_cast<char>(c));
        if (!typed || typed->key.make.size != 1) return std::nullopt;
        return Stroke{typed->key.make.data[0], typed->shift, false};
    }
    const auto byte = pc::unicode_to_cp437(c);
    if (!byte) return std::nullopt;
    const pc::KeyboardLayout& bios = *tables.bios;
    auto find = [&](auto level) -> std::optional<std::uint8_t> {
        for (int s = 0; s < pc::kLayoutKeys; ++s)
            if (level(bios.keys[static_cast<std::size_t>(s)]) == *byte)
                return static_cast<std::uint8_t>(s);
        return std::nullopt;
    };
    if (auto s = find([](const pc::LayoutKey& k) { return k.plain; })) return Stroke{*s};
    // A capital letter: the key whose lower case it is (the BIOS gives lower case).
    for (int s = 0; s < pc::kLayoutKeys; ++s) {
        const std::uint8_t p = bios.keys[static_cast<std::size_t>(s)].plain;
        if (p != 0 && is_letter(pc::cp437_to_unicode(p)) && p != *byte &&
            unicode_upper(pc::cp437_to_unicode(p)) == c)
            return Stroke{static_cast<std::uint8_t>(s)};
    }
    if (auto s = find([](const pc::LayoutKey& k) { return k.shift; })) return Stroke{*s, true};
    if (auto s = find([](const pc::LayoutKey& k) { return k.altgr; }))
        return Stroke{*s, false, true};
    if (auto s = find([](const pc::LayoutKey& k) { return k.shift_altgr; }))
        return Stroke{*s, true, true};
    return std::nullopt;
}

char32_t unicode_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) == 0 ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    return c;
}

std::uint8_t cp437_upper(std::uint8_t c) {
    if (c == 0) return 0;
    const char32_t u = pc::cp437_to_unicode(c);
    const char32_t up = unicode_upper(u);
    if (up == u) return c;
    return pc::unicode_to_cp437(up).value_or(c);
}

bool is_letter(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x386 && c <= 0x3FF) return c != 0x387;
    return false;
}

}  // namespace layout
