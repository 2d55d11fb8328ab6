#pragma once
#include <cstdint>
#include <span>

namespace vconsole {

// The link's CRC-8: polynomial 0x31 reflected (0x8C), initial value 0xFF, no final xor.
// Bitwise on purpose: the host keeps a table version, and two independent
// implementations catch each other's mistakes.
std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0xFF);

} // namespace vconsole
