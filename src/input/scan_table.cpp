// The character drawn for each scan code of set 1. Letters are upper case, the comma,
// period and slash keys give "<", ">" and "?", the space bar "@", F1 to F10 the digits 1
// to 0, the keypad its digits and signs; "~" marks a key without a printable character.
#include "input/scan_table.h"

#include <algorithm>
#include <cstring>

const char US_SCAN_CHAR_TABLE[SCAN_TABLE_SIZE + 1] =
    "~~"             // 00h-01h: none, Esc
    "1234567890-="   // 02h-0Dh: top row
    "~~"             // 0Eh-0Fh: Backspace, Tab
    "QWERTYUIOP[]"   // 10h-1Bh
    "~~"             // 1Ch-1Dh: Enter, Ctrl
    "ASDFGHJKL;'"    // 1Eh-28h
    "`"              // 29h: grave accent
    "~"              // 2Ah: left Shift
    "\\ZXCVBNM"      // 2Bh-32h
    "<>?"            // 33h-35h: comma, period, slash
    "~~~"            // 36h-38h: right Shift, keypad *, Alt
    "@"              // 39h: space bar
    "~"              // 3Ah: Caps Lock
    "1234567890"     // 3Bh-44h: F1 to F10
    "~~"             // 45h-46h: Num Lock, Scroll Lock
    "789-456+1230."  // 47h-53h: keypad
    // 54h-9Fh: no printable character
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

char ScanCharTable[SCAN_TABLE_SIZE + 1] = {};

namespace {

// Until a host hands one over, the US table.
const bool us_table_set = [] {
    std::memcpy(ScanCharTable, US_SCAN_CHAR_TABLE, sizeof ScanCharTable);
    return true;
}();

}  // namespace

void use_scan_char_table(std::span<const char, SCAN_TABLE_SIZE> table) {
    std::copy(table.begin(), table.end(), ScanCharTable);
    ScanCharTable[SCAN_TABLE_SIZE] = '\0';
}

void reset_scan_char_table() {
    std::memcpy(ScanCharTable, US_SCAN_CHAR_TABLE, sizeof ScanCharTable);
}
