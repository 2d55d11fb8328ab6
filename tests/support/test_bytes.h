#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic test data: the same size and seed give the same bytes.
inline std::vector<uint8_t> test_pattern(size_t size, unsigned seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// `size` bytes of `bytes` from `offset`; nothing when they run past its end, so that a
// file too short to hold them compares unequal to what was expected there.
inline std::vector<uint8_t> slice(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
    if (bytes.size() < offset || bytes.size() - offset < size) return {};
    return {bytes.begin() + static_cast<long>(offset),
            bytes.begin() + static_cast<long>(offset + size)};
}

inline void put_le32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t get_le32(const std::vector<uint8_t> &bytes, size_t offset) {
    return bytes[offset] | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
           uint32_t{bytes[offset + 3]} << 24;
}

// Byte `offset` of console RAM in its ram.bin, for any of RAM's views (0x00000000,
// 0x80000000, 0xA0000000 + offset).
constexpr size_t ram_offset(uint32_t address) {
    return address & 0x1FFFFF;
}
