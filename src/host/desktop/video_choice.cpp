/*
 * Picks a display driver from an explicit choice or from what the environment offers, and handles
 * the small texts around that: the driver's name, the override's value and the start-up id. The
 * functions keep no state, and text that cannot be read gives an empty optional.
 */
#include "host/desktop/video_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace desktop {

namespace {

// Compares whole entries, case included: "ubuntu:GNOME" is cut at the colon and matches on its
// second entry, while "GNOME-Classic" does not match.
bool lists_gnome(std::string_view desktops) {
    while (!desktops.empty()) {
        const std::size_t colon = desktops.find(':');
        const std::string_view name = desktops.substr(0, colon);
        if (name == "GNOME") return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

VideoDriver pick_video_driver(VideoChoice choice, const DisplayEnvironment& env) {
    switch (choice) {
        case VideoChoice::x11:
            return VideoDriver::x11;
        case VideoChoice::wayland:
            return VideoDriver::wayland;
        case VideoChoice::automatic:
            break;
    }
    if (env.x11 && env.wayland) {
        return lists_gnome(env.current_desktop) ? VideoDriver::x11 : VideoDriver::wayland;
    }
    if (env.x11) return VideoDriver::x11;
    if (env.wayland) return VideoDriver::wayland;
    // The text console counts only when neither display server is announced.
    if (env.console) return VideoDriver::kmsdrm;
    return VideoDriver::none;
}

const char* sdl_driver_name(VideoDriver driver) {
    switch (driver) {
        case VideoDriver::x11:
            return "x11";
        case VideoDriver::wayland:
            return "wayland";
        case VideoDriver::kmsdrm:
            return "kmsdrm";
        case VideoDriver::none:
            break;
    }
    return nullptr;
}

std::optional<VideoChoice> parse_video_choice(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string lower(text);
    // tolower() is undefined for negative values, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "x11") return VideoChoice::x11;
    if (lower == "wayland") return VideoChoice::wayland;
    return std::nullopt;
}

std::optional<std::uint32_t> startup_time(std::string_view startup_id) {
    // The last "_TIME" counts: "a_TIME5_TIME42" gives 42.
    const std::size_t at = startup_id.rfind("_TIME");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = startup_id.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    // No digits, or a number above 4294967295, gives nothing; characters after the digits are
    // ignored, so "12x" gives 12.
    if (ec != std::errc{} || end == digits.data()) return std::nullopt;
    return time;
}

std::string startup_remove_message(std::string_view startup_id) {
    std::string message = "remove: ID=";
    // A blank, quote or backslash puts the id in quotes: a b becomes remove: ID="a b". Inner
    // quotes and backslashes get a backslash before them.
    const bool quote = startup_id.find_first_of(" \"\\") != std::string_view::npos;
    if (quote) message += '"';
    for (char c : startup_id) {
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    if (quote) message += '"';
    return message;
}

}  // namespace desktop
