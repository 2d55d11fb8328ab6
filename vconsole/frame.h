#pragma once
#include <array>
#include <cstdint>

namespace vconsole {

// A command or PCDRV frame: code, two big-endian u32 fields, CRC-8 of the first nine bytes.
inline constexpr std::size_t frame_size = 10;
using Frame = std::array<std::uint8_t, frame_size>;

struct FrameFields {
    std::uint8_t code = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

Frame encode_frame(std::uint8_t code, std::uint32_t f1, std::uint32_t f2);
FrameFields decode_frame(const Frame &frame);
bool frame_crc_ok(const Frame &frame);

std::uint32_t load_be32(const std::uint8_t *p);
std::uint32_t load_le32(const std::uint8_t *p);

} // namespace vconsole
