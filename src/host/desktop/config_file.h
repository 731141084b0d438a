// The user's configuration folder, and reading a small file from it (or from /etc).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/desktop/settings.h"
#include "pc/expected.h"

namespace desktop {

// A file in the user's configuration folder: `$XDG_CONFIG_HOME/NAME` when XDG_CONFIG_HOME is
// absolute, else `$HOME/.config/NAME`; none without either.
std::optional<std::string> user_config_path(const EnvLookup& env, std::string_view name);

// A regular file's text, at most `limit` + 1 bytes of it (so that a caller sees it was
// longer), opened without waiting (a FIFO is no regular file). The failure says why, as the
// end of a sentence about the file: "cannot be read: REASON" or "is not a regular file".
pc::Expected<std::string> read_regular_file(const std::string& path, std::size_t limit);

}  // namespace desktop
