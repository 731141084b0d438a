/*
 * Reduces the ways a display can be spelled to one string each, by text work alone: no socket is
 * opened and no symbolic link followed. A Wayland name wins over an X name, and the driver's name
 * is the last resort. The X branch peels the text from its last colon outwards and hands the input
 * back unchanged as soon as a piece does not fit.
 */
#include "host/desktop/display_identity.h"

#include <filesystem>

#include "pc/ascii.h"

namespace desktop {

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "007" and "7" are one display.
std::string number(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Working on digits rather than an integer means a long number cannot overflow; "000" still
    // keeps its last zero.
    return std::string(digits);
}

}  // namespace

std::string x_display_identity(std::string_view display) {
    const std::string fallback(display);
    // The last colon splits, so a host with colons of its own stays whole: "fe80::1:0" is host
    // "fe80::1", display 0.
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return fallback;
    std::string_view host = display.substr(0, colon);
    std::string_view rest = display.substr(colon + 1);
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
        // An empty screen part fails too, so ":0." comes back as it stands.
        if (!all_digits(rest.substr(dot + 1))) return fallback;
        rest = rest.substr(0, dot);
    }
    if (!all_digits(rest)) return fallback;
    // "protocol/host": the local socket is "unix"; other protocols reach the host named.
    if (const auto slash = host.find('/'); slash != std::string_view::npos && host.front() != '/') {
        // "tcp/Box:1" goes on with "Box" and ends as "x11-box-1".
        if (pc::same_without_case(host.substr(0, slash), "unix"))
            host = {};
        else
            host = host.substr(slash + 1);
    }
    if (host.empty() || pc::same_without_case(host, "unix")) return "x11-" + number(rest);
    std::string lower;
    for (char c : host) lower += pc::ascii_lower(c);
    return "x11-" + lower + "-" + number(rest);
}

std::string display_identity(const DisplayNames& names) {
    if (!names.wayland_display.empty() || names.driver == "wayland") {
        std::string_view socket =
            names.wayland_display.empty() ? "wayland-0" : names.wayland_display;
        std::filesystem::path path(socket);
        if (!path.is_absolute()) path = std::filesystem::path(names.runtime_dir) / path;
        // Normalising folds "//" and "/./", so "/run//wayland-0" and "/run/wayland-0" give the
        // same name.
        return "wayland-" + path.lexically_normal().string();
    }
    if (!names.x_display.empty()) return x_display_identity(names.x_display);
    return names.driver.empty() ? std::string("display") : std::string(names.driver);
}

}  // namespace desktop
