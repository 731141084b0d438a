// Scan code (set 1) to the character the typing screen draws; "~" = no printable character.
#pragma once

inline constexpr int SCAN_TABLE_SIZE = 160;
extern const char ScanCharTable[SCAN_TABLE_SIZE + 1];
