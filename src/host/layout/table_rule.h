// Inside the layout library: what its two halves share (tables.cpp, which needs no
// keyboard data, and layout.cpp, which reads it with libxkbcommon).
#pragma once

#include <cstdint>

namespace layout::rule {

inline constexpr std::uint8_t kIsoKey = 0x56;
inline constexpr std::uint8_t kSpaceBar = 0x39;
inline constexpr char kNoChar = '~';

// The typing screen's character for a key's unshifted character.
char table_char_of(char32_t u);
// The key's unshifted character on the US layout, or 0.
char32_t us_unshifted(std::uint8_t scan);

}  // namespace layout::rule
