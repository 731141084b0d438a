// The settings files: the desktop's own settings written down once, for a jox started from
// a menu or a login session, where no environment variable can be given.
//
//   $XDG_CONFIG_HOME/jox/jox.conf (else ~/.config/jox/jox.conf)   the user's
//   /etc/jox/jox.conf                                              the system's
//
// One "key = value" a line; a "#" at the start of a line or after a blank begins a
// comment; blank lines are skipped. Each key is an environment setting's name in lower
// case without the "JOX_" (volume = 30 for JOX_VOLUME=30, fonts for JOX), and "words"
// gives the program's words (name, NS, size...) for a start whose command line has none.
//
// For each setting the environment wins, then the user's file, then the system's; an empty
// value counts as unset, and a value that cannot be used falls through to the next one, and
// at last to the default. A line that cannot be used is named (file and line) in one
// message and the rest is still read; a missing or unreadable file is no error.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/desktop/settings.h"

namespace desktop {

// A setting as the files name it and as the environment does, and what values it takes.
struct SettingKey {
    std::string_view key;  // in the files
    const char* variable;  // in the environment
    // Why a value cannot be used, or nothing when it can.
    std::optional<std::string> (*check)(std::string_view value);
};

// Every setting a file can give. A new environment setting is one more row.
std::span<const SettingKey> setting_keys();

// One settings file as read: its name for messages and its text, or nothing when it is
// missing or cannot be read.
struct SettingsFileText {
    std::string path;
    std::optional<std::string> text;
};

// What the files give the run.
struct FromFiles {
    // The environment variables to set, with their values: each a setting the environment
    // leaves unset, empty or unusable and a file gives.
    std::vector<std::pair<std::string, std::string>> variables;
    // The program's words from the files, split at blanks (UTF-8, as on a command line).
    std::optional<std::vector<std::string>> words;
};

// The files' settings under the environment `env`. `files` come first to last (the
// user's, then the system's); each line that cannot be used adds a message.
FromFiles read_settings_files(const EnvLookup& env, std::span<const SettingsFileText> files,
                              std::vector<std::string>& messages);

// The user's file: $XDG_CONFIG_HOME/jox/jox.conf when that is an absolute path, else
// $HOME/.config/jox/jox.conf; nothing when neither is set.
std::optional<std::string> user_settings_path(const EnvLookup& env);

inline constexpr const char* kSystemSettingsPath = "/etc/jox/jox.conf";

// A file's text: nothing when it is missing, not a regular file or cannot be read. Only the
// first kMaxSettingsFile bytes are read.
inline constexpr std::size_t kMaxSettingsFile = 64 * 1024;
SettingsFileText load_settings_file(const std::string& path);

}  // namespace desktop
