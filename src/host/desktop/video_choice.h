// Which display jox uses, and the start-up token an X desktop hands over.
//
// Both DISPLAY and WAYLAND_DISPLAY set (a Wayland desktop with XWayland): on GNOME SDL's X11
// driver, since GNOME grants an XWayland client's keyboard grab without asking the parent
// and lets an X window be raised and focused; on every other compositor native Wayland (our
// own windows, wayland/wayland.h; SDL makes none there), since their own shortcuts act before
// any XWayland grab while the keyboard-shortcuts-inhibit protocol holds them.
// JOX_VIDEO=x11|wayland overrides the choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

enum class VideoChoice { automatic, x11, wayland };
enum class VideoDriver { none, x11, wayland, kmsdrm };

struct DisplayEnvironment {
    bool x11 = false;                  // DISPLAY is set and not empty
    bool wayland = false;              // WAYLAND_DISPLAY is set and not empty
    std::string_view current_desktop;  // XDG_CURRENT_DESKTOP (a :-separated list)
    bool console = false;              // the controlling terminal is a Linux text console
};

// The driver to ask SDL for.
VideoDriver pick_video_driver(VideoChoice choice, const DisplayEnvironment& env);

// SDL's name of a driver ("x11", ...; "wayland": our own windows); nullptr for none.
const char* sdl_driver_name(VideoDriver driver);

// JOX_VIDEO's value: x11 or wayland (any case, blanks around allowed); nothing for another.
std::optional<VideoChoice> parse_video_choice(std::string_view text);

// The X server time a start-up notification id carries ("..._TIME<n>"), or nothing.
std::optional<std::uint32_t> startup_time(std::string_view startup_id);

// The start-up notification message that ends the start-up of `startup_id`.
std::string startup_remove_message(std::string_view startup_id);

}  // namespace desktop
