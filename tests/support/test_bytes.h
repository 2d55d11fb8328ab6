#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic test bytes: the same size and seed give the same data.
inline std::vector<uint8_t> test_pattern(size_t size, unsigned seed = 1) {
    std::vector<uint8_t> data(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return data;
}

// `size` bytes of `data` from `offset`; nothing when they run past its end, so that a
// file too short to hold them compares unequal to what was expected there.
inline std::vector<uint8_t> slice(const std::vector<uint8_t> &data, size_t offset, size_t size) {
    if (data.size() < offset || data.size() - offset < size) return {};
    return {data.begin() + static_cast<long>(offset),
            data.begin() + static_cast<long>(offset + size)};
}

inline void put_le32(std::vector<uint8_t> &data, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t get_le32(const std::vector<uint8_t> &data, size_t offset) {
    return data[offset] | uint32_t{data[offset + 1]} << 8 | uint32_t{data[offset + 2]} << 16 |
           uint32_t{data[offset + 3]} << 24;
}

// Byte `offset` of console RAM in its ram.bin, for any of RAM's views (0x00000000,
// 0x80000000, 0xA0000000 + offset).
constexpr size_t ram_offset(uint32_t address) {
    return address & 0x1FFFFF;
}
