// Which keyboard layout the desktop uses, from the settings a system keeps in text:
// JOX_LAYOUT, the XKB_DEFAULT_* variables, /etc/default/keyboard, GNOME's input sources.
// With several layouts configured, the first (the one active at start) is taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/layout/layout.h"

namespace desktop {

struct LayoutSetting {
    layout::LayoutName name;
    std::string options;  // XKBOPTIONS, comma-separated
};

// The first layout of comma-separated XKB lists ("de,us" and ",intl"), or nothing when
// the list is empty or the name is not one.
std::optional<layout::LayoutName> first_layout(std::string_view layouts, std::string_view variants);

// XKBLAYOUT, XKBVARIANT and XKBOPTIONS of /etc/default/keyboard's text (shell
// assignments, quoted or not, comments ignored).
std::optional<LayoutSetting> parse_default_keyboard(std::string_view text);

// The first xkb source of GNOME's input-sources setting as gsettings prints it:
// [('xkb', 'de+nodeadkeys'), ('xkb', 'us')].
std::optional<layout::LayoutName> parse_gnome_sources(std::string_view text);

}  // namespace desktop
