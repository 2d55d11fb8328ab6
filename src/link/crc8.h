#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

// CRC-8 used on every frame and data block of the link: polynomial 0x31
// reflected (0x8C), initial value 0xFF, no final XOR.
uint8_t crc8(const uint8_t *data, size_t length);

} // namespace ferrule
