// Scan code (set 1) to the character the typing screen draws; "~" = no printable character.
//
// The table is chosen once, before the program starts, for the keyboard layout in use: the
// host hands its 160 characters over with use_scan_char_table, and it stays constant while
// the program runs. US_SCAN_CHAR_TABLE is the US keyboard's, the table until then.
#pragma once

#include <span>

inline constexpr int SCAN_TABLE_SIZE = 160;
extern const char US_SCAN_CHAR_TABLE[SCAN_TABLE_SIZE + 1];
extern char ScanCharTable[SCAN_TABLE_SIZE + 1];

void use_scan_char_table(std::span<const char, SCAN_TABLE_SIZE> table);
// Back to the US table.
void reset_scan_char_table();
