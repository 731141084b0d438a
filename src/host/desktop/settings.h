// The desktop's own settings, from the environment.
//
//   JOX_VOLUME=0..100         sound volume in percent (default 50)
//   JOX_WINDOW=1              a normal window instead of the whole screen (0: whole screen)
//   JOX_SCROLL_LOCK_KEY=NAME  another key (a script key name, e.g. Pause or F12) also acts
//                             as Scroll Lock, for keyboards without one
//   JOX_TIMING_FILE=PATH      write each key's key-to-screen time, in microseconds
//   JOX_RECORD=FILE           write the run as a jox-sim script (host/layout/recording.h)
//   JOX_VIDEO=x11|wayland     the display driver, over jox's own choice (video_choice.h)
//   JOX_KWIN_RULE=yes|no      on KDE, add KWin's window rule for JOX's windows when it is
//                             missing (kwin_rule.h); also 1 or 0 (default yes)
//
// Every value is untrusted: one that cannot be used is named in a message and the default
// is taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/video_choice.h"
#include "pc/key_names.h"

namespace desktop {

inline constexpr int kDefaultVolumePercent = 50;

struct Settings {
    int volume_percent = kDefaultVolumePercent;
    bool windowed = false;
    std::optional<pc::KeyCode> scroll_lock_key;  // a key that also acts as Scroll Lock
    std::string timing_file;
    std::string record_file;  // "": no recording
    VideoChoice video = VideoChoice::automatic;
    bool kwin_rule = true;  // on KDE, add KWin's rule for our windows when it is missing
};

// The value of an environment variable, or nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// The settings, and a message for each value that could not be used.
Settings read_settings(const EnvLookup& env, std::vector<std::string>& messages);

// What jox answers itself, before the program starts, when its only word is --help or -h
// (the usage text) or --version ("jox VERSION"); nothing for every other command line.
std::optional<std::string> own_answer(const std::vector<std::string>& words,
                                      std::string_view version);

// Blanks and tabs at both ends taken off.
std::string_view trim_blanks(std::string_view s);

// yes or 1, no or 0 (any case, blanks around allowed), or nothing.
std::optional<bool> parse_yes_no(std::string_view text);

// A whole number from 0 to 100 (blanks around it allowed), or nothing.
std::optional<int> parse_percent(std::string_view text);

// The directory list for JOX when the user has set none: the installed font directory, when
// the program runs from an installation (no fonts beside it). `exe_dir` is the
// program's directory, `data_dir` the installed font directory relative to the program's
// directory, `exists` tells whether a file is there.
std::optional<std::string> default_font_dir(const std::string& exe_dir, std::string_view data_dir,
                                            const std::function<bool(const std::string&)>& exists);

}  // namespace desktop
