// The magic name and its finale.
#pragma once

#include <cstdint>

void match_key(std::int16_t table_char, bool char_replaced, std::uint16_t saved_scan);
void run_finale();
void keyboard_settle();
