// The path prompt's line editor.
#pragma once

#include <string>

inline constexpr std::size_t READ_LINE_MAX = 80;

// Reads one line at the cursor into `text` (on entry the default answer).
void read_line(std::string& text);
