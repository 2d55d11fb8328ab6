/*
 * Packs a code and two 32-bit values into a frame and unpacks them again. decode_frame does not
 * look at the CRC, so a caller that must notice damage has to ask frame_crc_ok as well.
 */
#include "frame.h"

#include "crc8.h"

#include <span>

namespace vconsole {

namespace {

// Highest byte first: 0x80010000 is stored as 80 01 00 00.
void store_be32(std::uint8_t *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint8_t crc_of(const Frame &frame) {
    return crc8(std::span<const std::uint8_t>(frame.data(), frame_size - 1));
}

} // namespace

std::uint32_t load_be32(const std::uint8_t *p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t load_le32(const std::uint8_t *p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

Frame encode_frame(std::uint8_t code, std::uint32_t f1, std::uint32_t f2) {
    Frame frame{};
    frame[0] = code;
    store_be32(&frame[1], f1);
    store_be32(&frame[5], f2);
    // Comes last because the CRC covers the nine bytes filled in above.
    frame[9] = crc_of(frame);
    return frame;
}

FrameFields decode_frame(const Frame &frame) {
    return {frame[0], load_be32(&frame[1]), load_be32(&frame[5])};
}

bool frame_crc_ok(const Frame &frame) {
    return crc_of(frame) == frame[9];
}

} // namespace vconsole
