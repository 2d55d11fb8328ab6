/*
 * Packs and checks the ten-byte command frame: the builder fills the nine leading bytes before
 * taking their CRC into the last, and the getters read without checking it.
 */
#include "link/command_frame.h"

#include "link/crc8.h"

namespace ferrule {

void build_frame(command_frame frame, uint8_t code, uint32_t first, uint32_t second) {
    frame[0] = code;
    put_be32(frame + 1, first);
    put_be32(frame + 5, second);
    frame[9] = crc8(frame, 9);
}

bool frame_crc_ok(const command_frame frame) {
    return crc8(frame, 9) == frame[9];
}

uint32_t frame_first(const command_frame frame) {
    return get_be32(frame + 1);
}

uint32_t frame_second(const command_frame frame) {
    return get_be32(frame + 5);
}

} // namespace ferrule
