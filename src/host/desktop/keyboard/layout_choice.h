// The keyboard layout jox uses: JOX_LAYOUT when set, else the desktop's own. On X11 (and
// XWayland, which follows the compositor) the server's keymap, active group included; on
// native Wayland GNOME's input sources under GNOME; otherwise, and on the Linux console,
// the system's keyboard setting (XKB_DEFAULT_* when set, else /etc/default/keyboard).
// A layout that cannot be built gives a message and the US tables, never a failed start.
#pragma once

#include <string>
#include <vector>

#include "host/layout/layout.h"

namespace desktop {

layout::Tables choose_layout(std::vector<std::string>& messages);

// On native Wayland (SDL's video driver "wayland"): the unshifted character SDL reports
// for each character key, which follows the compositor's keymap, replaces the one from
// the settings. Call once SDL video is up.
void use_sdl_unshifted(layout::Tables& tables);

}  // namespace desktop
