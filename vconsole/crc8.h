#pragma once
#include <cstdint>
#include <span>

namespace vconsole {

// The link's CRC-8: polynomial 0x31 reflected (0x8C), initial value 0xFF, no final xor.
// Bitwise on purpose: the host keeps a table version, and two independent
// implementations catch each other's mistakes.
std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0xFF);

// Changes two neighbouring bytes of `bytes` so that its CRC-8 stays the same: damage
// the check cannot see. The CRC is linear, so for any change to one byte there is
// exactly one change to the next that cancels it. Fewer than two bytes are left as
// they are (a one-byte change always shows).
void change_keeping_crc8(std::span<std::uint8_t> bytes);

} // namespace vconsole
