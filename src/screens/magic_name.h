// The magic name: each key against the next letter of the name.
#pragma once

#include <cstdint>

// A key's table character against the name: a matched letter sweeps and pauses; the last
// letter runs the finale; a miss starts over (at 1 when it matches the first letter).
void match_key(std::int16_t table_char, bool char_replaced, std::uint16_t saved_scan);
