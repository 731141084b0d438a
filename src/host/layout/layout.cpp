// Layout tables from the system's keyboard data (libxkbcommon); the rules that need no
// keyboard data are in tables.cpp.
#include "host/layout/layout.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <memory>

#include "host/layout/table_rule.h"
#include "host/layout/xkb_ptr.h"
#include "pc/cp437.h"

namespace layout {
namespace {

using rule::kIsoKey;
using rule::kNoChar;
using rule::table_char_of;
using rule::us_unshifted;

constexpr xkb_keycode_t kEvdevOffset = 8;  // XKB keycode = evdev code + 8; evdev = set 1 here

using Context = XkbContext;
using Keymap = XkbKeymap;
using State = XkbState;

// Swallows libxkbcommon's own messages, which would otherwise go to standard error; failures are
// reported through Built::error instead.
void quiet_log(xkb_context*, xkb_log_level, const char*, va_list) {}

// The flag keeps the XKB_DEFAULT_* environment variables from changing which layout is compiled.
// The result is null when the library cannot make a context, so callers test it.
Context new_context() {
    Context ctx(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (ctx) {
        xkb_context_set_log_fn(ctx.get(), quiet_log);
        xkb_context_set_log_level(ctx.get(), XKB_LOG_LEVEL_CRITICAL);
    }
    return ctx;
}

// The names struct only borrows the strings' characters, which live until the call returns. A
// layout or variant the system does not know gives a null keymap.
Keymap compile(xkb_context& ctx, const std::string& layouts, const std::string& variants,
               const std::string& options) {
    const xkb_rule_names names{"evdev", "pc105", layouts.c_str(), variants.c_str(),
                               options.c_str()};
    return Keymap(xkb_keymap_new_from_names(&ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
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

// Relies on the dead keysyms lying in one numeric range. It covers more keys than dead_accent
// knows, such as the dead caron, and those get 0 there.
bool is_dead(xkb_keysym_t sym) {
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
}

// The BIOS character of a keysym: its Unicode character (a dead key's accent) in code
// page 437, control characters excluded; 0 for none.
std::uint8_t bios_char(xkb_keysym_t sym) {
    if (sym == XKB_KEY_NoSymbol) return 0;
    // Dead keys are sorted out first because xkb_keysym_to_utf32 has no character for them and
    // gives 0.
    char32_t u = is_dead(sym) ? dead_accent(sym) : xkb_keysym_to_utf32(sym);
    // The lower bound also catches 0, the answer for a keysym without a character.
    if (u < 0x20 || u == 0x7F) return 0;
    return pc::unicode_to_cp437(u).value_or(0);
}

// The typing screen's character for a key's unshifted keysym.
char table_char(xkb_keysym_t sym) {
    // Narrower than bios_char: a dead tilde has an accent for the BIOS, but here it gives kNoChar
    // like the other dead keys.
    if (is_dead(sym)) {
        if (sym == XKB_KEY_dead_circumflex) return '^';
        if (sym == XKB_KEY_dead_grave) return '`';
        return kNoChar;
    }
    return table_char_of(static_cast<char32_t>(xkb_keysym_to_utf32(sym)));
}

// Modifier bits of one keymap, ready to be combined with |. 0 means that the keymap has no such
// modifier.
struct Levels {
    xkb_mod_mask_t shift = 0;
    xkb_mod_mask_t lock = 0;
    xkb_mod_mask_t level3 = 0;
};

Levels level_masks(xkb_keymap& keymap) {
    auto mask = [&](const char* name) -> xkb_mod_mask_t {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(&keymap, name);
        // The invalid index must not reach the shift, which would be undefined for so large a
        // count.
        return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << i;
    };
    // Mod5 is the modifier that XKB keymaps conventionally use for the third level, AltGr.
    return {mask(XKB_MOD_NAME_SHIFT), mask(XKB_MOD_NAME_CAPS), mask("Mod5")};
}

// Replaces the whole modifier and group state on each call, so the order of calls does not matter
// and nothing carries over from the previous key. The group is passed as the locked layout. A key
// with no symbol, or several at once, gives XKB_KEY_NoSymbol.
xkb_keysym_t sym_at(xkb_state& state, xkb_mod_mask_t mods, unsigned group, std::uint8_t scan) {
    xkb_state_update_mask(&state, mods, 0, 0, 0, 0, group);
    return xkb_state_key_get_one_sym(&state, scan + kEvdevOffset);
}

}  // namespace

Built build_tables(xkb_keymap& keymap, unsigned group, const LayoutName& name,
                   std::span<const char, kTableSize> us_table) {
    Built built;
    // Decided before the keymap is looked at, so plain us succeeds whatever the group.
    if (name.is_us()) {
        built.tables = us_tables(us_table);
        return built;
    }
    // Groups count from 0 but the message counts from 1: group 2 of a keymap with two layouts is
    // reported as layout 3.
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
    // A keymap that failed to compile leaves this null too, so the one test below covers both
    // failures.
    const State us_state(us ? xkb_state_new(us.get()) : nullptr);
    const State state(xkb_state_new(&keymap));
    if (!us_state || !state) {
        built.error = "cannot read the US layout from the system's keyboard data";
        return built;
    }
    // Starting from the US table means that only keys which differ need writing; every other entry
    // keeps its US character.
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
        // Caps Lock is read as a level of its own because it is not the same as Shift: on many
        // layouts it changes letters but leaves the digit row alone.
        k.caps = bios_char(sym_at(*state, m.lock, group, scan));
        k.caps_shift = bios_char(sym_at(*state, m.lock | m.shift, group, scan));
        // With a mask of 0 these lookups would just read the plain and shifted levels again.
        if (m.level3 != 0) {
            k.altgr = bios_char(sym_at(*state, m.level3, group, scan));
            k.shift_altgr = bios_char(sym_at(*state, m.level3 | m.shift, group, scan));
            // A key whose third level repeats its first has nothing of its own there.
            if (k.altgr == k.plain && k.shift_altgr == k.shift) k.altgr = k.shift_altgr = 0;
        }
        // A key without an unshifted symbol keeps its US entry in the table, though its BIOS
        // levels are already stored.
        if (plain == XKB_KEY_NoSymbol) continue;
        const xkb_keysym_t us_plain = sym_at(*us_state, 0, 0, scan);
        // On de, the key that types y on the US layout gives z, so its entry changes, while the a
        // key matches and stays. The ISO key goes by layout name instead, since XKB's us layout
        // gives it a symbol too and comparing could hide it; variants of us leave its entry alone.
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
    // Group 0, because the keymap was compiled from a single layout name.
    return build_tables(*keymap, 0, name, us_table);
}

}  // namespace layout
