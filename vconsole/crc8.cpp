#include "crc8.h"

namespace vconsole {

std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc) {
    for (std::uint8_t byte : bytes) {
        crc = static_cast<std::uint8_t>(crc ^ byte);
        for (int bit = 0; bit < 8; ++bit) {
            const bool low = (crc & 1u) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (low) crc = static_cast<std::uint8_t>(crc ^ 0x8Cu);
        }
    }
    return crc;
}

} // namespace vconsole
