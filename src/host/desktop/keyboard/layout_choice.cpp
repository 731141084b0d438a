/*
 * Tries the sources of a keyboard layout in a fixed order and returns the tables of the first that
 * builds, with the US tables as the last resort. A source is either a live X keymap, built as it
 * stands, or a LayoutSetting of names that from_setting compiles. A helper answers nullopt when
 * its source is absent or unusable, which moves choose_layout on to the next. Build failures are
 * added to the caller's messages on the way. use_keymap_unshifted is a separate step that edits
 * tables already chosen.
 */
#include "host/desktop/keyboard/layout_choice.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "host/desktop/keyboard/keymap.h"
#include "host/desktop/keyboard/layout_setting.h"
#include "host/layout/xkb_ptr.h"
#include "pc/printable.h"
#include "start/program.h"

namespace desktop {
namespace {

std::span<const char, layout::kTableSize> us_table() {
    return us_scan_char_table();
}

// An empty variable counts as unset, so JOX_LAYOUT= still leads to the desktop's own layout.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

std::optional<layout::Tables> from_setting(const LayoutSetting& s, const std::string& source,
                                           std::vector<std::string>& messages) {
    layout::Built built = layout::build_tables(s.name, us_table(), s.options);
    if (!built.tables) {
        messages.push_back(source + ": " + built.error + "; using us");
        return std::nullopt;
    }
    return std::move(built.tables);
}

// The element `index` of a comma-separated list.
std::string list_item(std::string_view list, unsigned index) {
    // Each turn drops one item and its comma: for "us,de,fr" and index 1, "us," goes and "de" is
    // cut off at the next comma. A list with too few items gives an empty string.
    for (unsigned i = 0; i < index; ++i) {
        const auto comma = list.find(',');
        if (comma == std::string_view::npos) return {};
        list.remove_prefix(comma + 1);
    }
    return std::string(list.substr(0, list.find(',')));
}

// xcb_connect gives back an object even when it fails, and that one must be disconnected too; the
// deleter covers the early returns of from_x11.
struct XcbClose {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The names setxkbmap and the desktop settings leave on the root window: rules, model,
// layouts, variants, options.
std::vector<std::string> rules_names(xcb_connection_t* c) {
    std::vector<std::string> fields;
    const char name[] = "_XKB_RULES_NAMES";
    // The 1 asks for the atom only if it exists, so a server without the property answers
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) return fields;
    const xcb_atom_t a = atom->atom;
    std::free(atom);
    if (a == XCB_ATOM_NONE) return fields;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return fields;
    // The length counts 32-bit units, so up to 4096 bytes are read.
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, a, XCB_ATOM_STRING, 0, 1024), nullptr);
    if (prop == nullptr) return fields;
    const auto* data = static_cast<const char*>(xcb_get_property_value(prop));
    const auto size = static_cast<std::size_t>(xcb_get_property_value_length(prop));
    std::string field;
    // The value is a run of NUL-ended strings. Empty ones are kept so that positions hold:
    // "evdev", "pc105", "us,de", "", "" gives five fields, with the variants still at index 3.
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field += data[i];
        }
    }
    if (!field.empty()) fields.push_back(field);
    std::free(prop);
    return fields;
}

// The X server's own keymap and its active group.
std::optional<layout::Tables> from_x11(std::vector<std::string>& messages) {
    std::unique_ptr<xcb_connection_t, XcbClose> c(xcb_connect(nullptr, nullptr));
    if (!c || xcb_connection_has_error(c.get()) != 0) return std::nullopt;
    if (xkb_x11_setup_xkb_extension(
            c.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0)
        return std::nullopt;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(c.get());
    if (device < 0) return std::nullopt;
    const layout::XkbContext ctx(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!ctx) return std::nullopt;
    const layout::XkbKeymap keymap(
        xkb_x11_keymap_new_from_device(ctx.get(), c.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    // A keymap that failed leaves the state null as well, so the one test of `state` below covers
    // both.
    const layout::XkbState state(
        keymap ? xkb_x11_state_new_from_device(keymap.get(), c.get(), device) : nullptr);
    std::optional<layout::Tables> tables;
    if (state) {
        const xkb_layout_index_t group =
            xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        const std::vector<std::string> names = rules_names(c.get());
        layout::LayoutName name{"x11", ""};
        // Layouts and variants are parallel lists indexed by group: with "us,de" and
        // ",nodeadkeys", group 1 gives de and nodeadkeys. The name stays "x11" when the property
        // is missing or its layout name does not parse.
        if (names.size() >= 4) {
            if (auto n = layout::parse_layout_name(list_item(names[2], group))) name.name = n->name;
            name.variant = list_item(names[3], group);
        }
        layout::Built built = layout::build_tables(*keymap, group, name, us_table());
        if (built.tables) {
            tables = std::move(built.tables);
        } else {
            messages.push_back("the X server's keymap: " + built.error + "; using us");
        }
    }
    return tables;
}

// The exit status is not looked at: a command that fails without output gives an empty string,
// which the parser turns down. The size test bounds what a runaway command can pile up in memory.
std::string command_output(const char* command) {
    std::string out;
    std::FILE* p = ::popen(command, "r");
    if (p == nullptr) return out;
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0 && out.size() < 65536)
        out.append(buffer, got);
    ::pclose(p);
    return out;
}

std::optional<LayoutSetting> gnome_setting() {
    const char* desktop = env("XDG_CURRENT_DESKTOP");
    // The variable may be a colon-separated list such as "ubuntu:GNOME", hence a search and not a
    // comparison.
    if (desktop == nullptr || std::strstr(desktop, "GNOME") == nullptr) return std::nullopt;
    // The most recently used source is the one active now; the list order otherwise.
    for (const char* key : {"mru-sources", "sources"}) {
        const std::string command =
            std::string("gsettings get org.gnome.desktop.input-sources ") + key + " 2>/dev/null";
        if (auto name = parse_gnome_sources(command_output(command.c_str())))
            return LayoutSetting{*name, {}};
    }
    return std::nullopt;
}

// A usable XKB_DEFAULT_LAYOUT settles the matter and the file is not opened. Without it the
// variant and options variables are ignored, as they would qualify a layout from elsewhere.
std::optional<LayoutSetting> system_setting() {
    if (const char* l = env("XKB_DEFAULT_LAYOUT")) {
        const char* v = env("XKB_DEFAULT_VARIANT");
        const char* o = env("XKB_DEFAULT_OPTIONS");
        if (auto name = first_layout(l, v != nullptr ? v : ""))
            return LayoutSetting{*name, o != nullptr ? o : ""};
    }
    std::ifstream in("/etc/default/keyboard");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parse_default_keyboard(text.str());
}

}  // namespace

void use_keymap_unshifted(layout::Tables& tables,
                          std::span<const std::pair<int, char32_t>> unshifted) {
    for (const auto& [usage, c] : unshifted) {
        const auto key = set1_for_usage(usage);
        // use_unshifted is given a single make byte, so keys with longer codes, such as the E0
        // ones, keep what they have, as do values beyond Unicode's last code point.
        if (!key || key->make.size != 1 || c > 0x10FFFF) continue;
        layout::use_unshifted(tables, key->make.data[0], c, us_table());
    }
}

layout::Tables choose_layout(std::vector<std::string>& messages) {
    // Once set, JOX_LAYOUT is final: a bad name or a failed build ends in the US tables and the
    // desktop is not asked.
    if (const char* v = env("JOX_LAYOUT")) {
        if (auto name = layout::parse_layout_name(v)) {
            if (auto t = from_setting({*name, {}}, "JOX_LAYOUT", messages)) return std::move(*t);
        } else {
            messages.push_back("JOX_LAYOUT: " + pc::quoted(v) +
                               " is not a layout NAME or NAME:VARIANT; using us");
        }
        return layout::us_tables(us_table());
    }
    // DISPLAY is tested first, so a Wayland session that also offers X takes this branch. If X
    // then yields nothing, GNOME is not tried and the system's setting comes next.
    if (env("DISPLAY") != nullptr) {
        if (auto t = from_x11(messages)) return std::move(*t);
    } else if (env("WAYLAND_DISPLAY") != nullptr) {
        if (auto s = gnome_setting())
            if (auto t = from_setting(*s, "GNOME's input sources", messages)) return std::move(*t);
    }
    if (auto s = system_setting())
        if (auto t = from_setting(*s, "the system's keyboard setting", messages))
            return std::move(*t);
    return layout::us_tables(us_table());
}

}  // namespace desktop
