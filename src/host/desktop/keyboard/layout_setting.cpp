/*
 * Reduces the text of several settings to one layout name with an optional variant. The two
 * parsers cut out the raw layout and variant and hand them to first_layout, which takes the first
 * of each list and leaves the check of the name to layout::parse_layout_name. The work is done on
 * views into the caller's text, and strings are made only for the results.
 */
#include "host/desktop/keyboard/layout_setting.h"

#include <vector>

namespace desktop {
namespace {

std::string_view first_item(std::string_view list) {
    return list.substr(0, list.find(','));
}

// The '\r' lets lines that end in CRLF parse like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One matching pair of quotes is taken off; a quote without its partner stays part of the value.
std::string_view unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

std::optional<layout::LayoutName> first_layout(std::string_view layouts,
                                               std::string_view variants) {
    const std::string_view name = trim(first_item(layouts));
    const std::string_view variant = trim(first_item(variants));
    if (name.empty()) return std::nullopt;
    // The lists go by position: "de,us" with ",intl" gives plain "de", since the empty first
    // variant is de's and intl belongs to us. "de" with "nodeadkeys" gives "de:nodeadkeys".
    return layout::parse_layout_name(
        variant.empty() ? std::string(name) : std::string(name) + ":" + std::string(variant));
}

std::optional<LayoutSetting> parse_default_keyboard(std::string_view text) {
    std::string_view layouts, variants, options;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.substr(0, 7) == "export ") line = trim(line.substr(7));
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = unquote(line.substr(eq + 1));
        // A later assignment of the same key replaces an earlier one, as it would in a shell.
        if (key == "XKBLAYOUT") layouts = value;
        if (key == "XKBVARIANT") variants = value;
        if (key == "XKBOPTIONS") options = value;
    }
    auto name = first_layout(layouts, variants);
    if (!name) return std::nullopt;
    return LayoutSetting{*name, std::string(options)};
}

std::optional<layout::LayoutName> parse_gnome_sources(std::string_view text) {
    // Each source is ('TYPE', 'ID'); the first of type xkb counts.
    std::size_t at = 0;
    // An empty list printed as "@a(ss) []" ends in nullopt: the "(ss)" of its type is found, has
    // no comma and is passed over.
    while ((at = text.find('(', at)) != std::string_view::npos) {
        const auto close = text.find(')', at);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view pair = text.substr(at + 1, close - at - 1);
        at = close;
        const auto comma = pair.find(',');
        if (comma == std::string_view::npos) continue;
        if (unquote(pair.substr(0, comma)) != "xkb") continue;
        const std::string_view id = unquote(pair.substr(comma + 1));
        // "de+nodeadkeys" splits at 2 into de and nodeadkeys. Without a plus, substr up to npos
        // keeps the whole id.
        const auto plus = id.find('+');
        return first_layout(id.substr(0, plus), plus == std::string_view::npos
                                                    ? std::string_view()
                                                    : id.substr(plus + 1));
    }
    return std::nullopt;
}

}  // namespace desktop
