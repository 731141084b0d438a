// Outside input (an environment value, a word, a path, a key name, a line of a script, a
// name found in a file) shown in a message: printable ASCII as it is, every other byte, the
// backslash and the double quote as \xHH, and no more than `most` bytes of it, with "..."
// after a text that was cut. A message that shows it can never steer the terminal it is
// written to, nor run on for pages. A path the user gave is shown whole (up to the longest
// path the system takes), since a cut one names nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

inline constexpr std::size_t kPrintableMost = 40;
inline constexpr std::size_t kPrintablePathMost = 4096;

std::string printable(std::string_view text, std::size_t most = kPrintableMost);

// printable(text) in double quotes.
std::string quoted(std::string_view text, std::size_t most = kPrintableMost);

// A path for a message: printable(path, kPrintablePathMost).
std::string printable_path(std::string_view path);

}  // namespace pc
