// Every way the program ends, and the font steps that end it when a font cannot be had.
#pragma once

#include <string_view>

struct FontInfo;

// The normal end (Ctrl+Scroll Lock three times): vector 9 back, the start-up mode, the
// fonts unregistered, the lock flags as they were; exit code 0.
[[noreturn]] void shut_down();
// A font step failed: the message (in the start-up mode below mode 15), exit code 1.
[[noreturn]] void font_error_exit(std::string_view message);
// An exit after the keyboard hook may be installed: vector 9 back first, then the code.
[[noreturn]] void exit_program(int code);

// Select a font or read its information, and end the program through font_error_exit
// when that fails.
void select_font_or_exit(std::string_view options);
void read_font_info_or_exit(FontInfo& info);
