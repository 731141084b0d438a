// The typing screen: the program's main loop.
#pragma once

#include <cstdint>

inline constexpr int GREY_SCAN_CODE_COUNT = 25;
extern const std::uint8_t GREY_SCAN_CODES[GREY_SCAN_CODE_COUNT];

struct TypingFont {
    const char* size_part;
    std::int16_t nominal_height;
    std::int16_t nominal_width;
};
extern const TypingFont TYPING_FONTS[3];  // below 2, exactly 2, above 2

[[noreturn]] void run_typing_screen();
