// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The Unicode code point a code page 437 byte shows: the control codes 01h-1Fh and 7Fh as
// their pictures (smileys, arrows, the house), 00h as U+0000.
char32_t cp437_to_unicode(std::uint8_t c);

// The code page 437 byte that shows `code_point` (never 00h), or nothing.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace pc
