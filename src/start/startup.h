// Start-up: the steps in which the program prepares the machine and runs its screens.
#pragma once

#include <span>
#include <string>

// The start-up steps and the screens: never returns (every path ends through pc::dos::exit).
[[noreturn]] void run_program(std::span<const std::string> words);
