#pragma once
#include <cstdint>

namespace ferrule {

// Fields on the link are big-endian; console memory, VRAM pixels, PS-EXE headers and
// ELF files are little-endian.

inline uint32_t get_be32(const uint8_t *in) {
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

inline void put_be32(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

inline uint16_t get_le16(const uint8_t *in) {
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline uint32_t get_le32(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

inline void put_le32(uint8_t *out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace ferrule
