// What identifies the display jox runs on, however it is spelled: the lights' note and the
// runtime directory's lock are named after it, so that ":0", ":0.0" and "unix:0" find the
// same note.
//
//   Wayland                "wayland-" and the socket's full path (WAYLAND_DISPLAY, a name
//                          in the runtime directory or a path; "wayland-0" when unset)
//   X, local               "x11-N" for ":N", ":N.S", "unix:N", "unix/:N"
//   X, another host        "x11-HOST-N" (the host in small letters, ".S" dropped)
//   neither                the video driver's name
//
// A DISPLAY that does not read as [HOST]:N[.S] is taken as it stands.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

struct DisplayNames {
    std::string_view wayland_display;  // WAYLAND_DISPLAY, empty when unset
    std::string_view x_display;        // DISPLAY, empty when unset
    std::string_view runtime_dir;      // XDG_RUNTIME_DIR, empty when unset
    std::string_view driver;           // SDL's video driver in use ("wayland", "kmsdrm"...)
};

std::string display_identity(const DisplayNames& names);

// The X part alone: "x11-N" or "x11-HOST-N", or the text as it stands.
std::string x_display_identity(std::string_view display);

}  // namespace desktop
