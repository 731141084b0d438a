// The keyboard layout jox uses: JOX_LAYOUT when set, else the desktop's own. On X11 (and
// XWayland, which follows the compositor) the server's keymap, active group included; on
// native Wayland GNOME's input sources under GNOME; otherwise, and on the Linux console,
// the system's keyboard setting (XKB_DEFAULT_* when set, else /etc/default/keyboard).
// A layout that cannot be built gives a message and the US tables, never a failed start.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/layout/layout.h"

namespace desktop {

layout::Tables choose_layout(std::vector<std::string>& messages);

// On native Wayland: the unshifted character of each character key in the compositor's
// keymap (by USB usage, wayland/wayland.h) replaces the one from the settings.
void use_keymap_unshifted(layout::Tables& tables,
                          std::span<const std::pair<int, char32_t>> unshifted);

}  // namespace desktop
