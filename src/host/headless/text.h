// Small text helpers shared by the option and script readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/printable.h"

namespace headless {

// A whole number in decimal digits only, 0 to max_value; nothing otherwise.
std::optional<std::int64_t> parse_count(std::string_view s, std::int64_t max_value);

// Faulty input in double quotes for a message (pc/printable.h).
using pc::quoted;

}  // namespace headless
