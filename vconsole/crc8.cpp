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

void change_keeping_crc8(std::span<std::uint8_t> bytes) {
    if (bytes.size() < 2) return;
    // The bytes after the pair are the same either way, so the CRC over the bytes up
    // to the pair decides.
    const std::size_t first = bytes.size() / 3;
    const auto head = bytes.first(first + 2);
    const std::uint8_t wanted = crc8(head);
    head[first] ^= 0x5A;
    const std::uint8_t original = head[first + 1];
    for (unsigned change = 1; change < 256; ++change) {
        head[first + 1] = static_cast<std::uint8_t>(original ^ change);
        if (crc8(head) == wanted) return;
    }
}

} // namespace vconsole
