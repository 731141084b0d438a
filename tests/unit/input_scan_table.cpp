// The scan-code table: its size, the characters of the keys, and "~" for the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/scan_table.h"

namespace {

TEST(ScanCharTable, HoldsOneCharacterPerScanCodeAndATerminator) {
    // strlen stops at the first zero byte, so a zero inside the table would fail here as well as a
    // wrong length.
    EXPECT_EQ(std::strlen(ScanCharTable), static_cast<std::size_t>(SCAN_TABLE_SIZE));
}

TEST(ScanCharTable, KeysGiveTheirCharacters) {
    // The scan code is the index itself. Space (39h) gives '@', and keys without a character, such
    // as Enter (1Ch) and Ctrl (1Dh), give '~'.
    const struct {
        int scan;
        char ch;
    } samples[] = {
        {0x1E, 'A'}, {0x39, '@'},  {0x3B, '1'},  {0x44, '0'}, {0x33, '<'}, {0x34, '>'}, {0x35, '?'},
        {0x29, '`'}, {0x2B, '\\'}, {0x28, '\''}, {0x02, '1'}, {0x0B, '0'}, {0x0D, '='}, {0x10, 'Q'},
        {0x1B, ']'}, {0x2C, 'Z'},  {0x32, 'M'},  {0x47, '7'}, {0x4A, '-'}, {0x4E, '+'}, {0x52, '0'},
        {0x53, '.'}, {0x01, '~'},  {0x1C, '~'},  {0x1D, '~'}, {0x46, '~'}, {0x57, '~'}, {0x7F, '~'},
        {0x00, '~'}, {0x0E, '~'},  {0x0F, '~'},  {0x2A, '~'}, {0x36, '~'}, {0x37, '~'}, {0x38, '~'},
        {0x3A, '~'}, {0x45, '~'},
    };
    for (const auto& s : samples) EXPECT_EQ(ScanCharTable[s.scan], s.ch) << std::hex << s.scan;
}

TEST(ScanCharTable, RowsInOrder) {
    const std::string table(ScanCharTable, SCAN_TABLE_SIZE);
    // Each offset is the scan code of the row's first key: twelve characters from 02h cover 02h to
    // 0Dh.
    EXPECT_EQ(table.substr(0x02, 12), "1234567890-=");
    EXPECT_EQ(table.substr(0x10, 12), "QWERTYUIOP[]");
    EXPECT_EQ(table.substr(0x1E, 11), "ASDFGHJKL;'");
    EXPECT_EQ(table.substr(0x2B, 8), "\\ZXCVBNM");
    EXPECT_EQ(table.substr(0x3B, 10), "1234567890");
    EXPECT_EQ(table.substr(0x47, 13), "789-456+1230.");
    EXPECT_EQ(table.substr(0x54), std::string(SCAN_TABLE_SIZE - 0x54, '~'));
}

TEST(ScanCharTable, EveryOtherEntryIsPrintableAndNoLowerCase) {
    for (int i = 0; i < SCAN_TABLE_SIZE; ++i) {
        const char c = ScanCharTable[i];
        // The range leaves out space and control characters; '~' is its upper end and lies above
        // 'z', so the lower-case check does not reject it.
        EXPECT_TRUE(c >= '!' && c <= '~') << i;
        EXPECT_FALSE(c >= 'a' && c <= 'z') << i;
    }
}

}  // namespace
