// The help pages shown for "?".
#pragma once

#include <span>
#include <string_view>

[[noreturn]] void show_help();

// The texts of page 1 or 2, in the order they are written (the second page for any n but 1).
std::span<const std::string_view> help_page(int n);
