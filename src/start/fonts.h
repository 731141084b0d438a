// Finding and registering the font files.
#pragma once

#include <string>
#include <string_view>

// Wider than the old 100 and 128 characters: host paths can be long.
inline constexpr std::size_t FONT_PATTERN_MAX = 4096;

extern std::string font_pattern;
extern std::string found_path;

// font_pattern and found_path empty again (a new run).
void reset_font_search();

std::string search_path_list(std::string_view file_name, std::string_view variable);
void locate_font_directory(std::string_view program_path);
void register_fonts_or_prompt();
