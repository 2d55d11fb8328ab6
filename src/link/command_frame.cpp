#include "link/command_frame.h"

#include "link/crc8.h"

void put_be32(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t get_be32(const uint8_t *in) {
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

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
