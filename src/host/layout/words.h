// Command-line words for the program: UTF-8 to code page 437, and the magic name kept to
// the letters the keyboard can give.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/layout/layout.h"

namespace layout {

// The characters of UTF-8 text; a byte that starts no valid sequence stands for itself
// (as in Latin-1), so no input is lost or refused.
std::vector<char32_t> decode_utf8(std::string_view text);
// One character as UTF-8.
std::string encode_utf8(char32_t c);

// A UTF-8 word in code page 437. Characters code page 437 has no form for are left out
// and listed in `missing` (each once, in order).
std::string utf8_to_cp437(std::string_view word, std::vector<char32_t>& missing);

// The magic name's word (code page 437) kept to what the child can type: each letter whose
// capital (as the program makes it) no key gives in `table` is left out. `shown` names a
// byte in messages (UTF-8). Returns the word and adds one line per letter left out to
// `warnings` ("no key on this keyboard gives 'L', so the name is 'UKASZ'"); `extra_missing`
// are letters already left out for want of a code page 437 form, named the same way. A
// name left blank is shown as `default_name`, which the program then takes.
std::string keep_typable_name(std::string_view cp437_word, std::span<const char, kTableSize> table,
                              std::span<const char32_t> extra_missing,
                              std::string_view default_name, std::vector<std::string>& warnings);

}  // namespace layout
