// Little-endian integers in byte buffers: WAV headers, saved images, font files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// The low 16 or 32 bits of v appended, low byte first.
inline void append_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void append_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    append_le16(out, v & 0xFFFF);
    append_le16(out, v >> 16);
}

// Written over the bytes at `at`, which the caller has made sure are there.
inline void store_le16(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline void store_le32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
    store_le16(out, at, v & 0xFFFF);
    store_le16(out, at + 2, v >> 16);
}

// Read from the bytes at `at`, which the caller has made sure are there.
inline std::uint16_t load_le16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

inline std::uint32_t load_le32(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint32_t{load_le16(in, at)} | std::uint32_t{load_le16(in, at + 2)} << 16;
}

}  // namespace pc
