#pragma once
#include <cstdint>

#include "common/byte_order.h"

namespace ferrule {

// Ten bytes: code, first field (big-endian), second field (big-endian), CRC-8 of the nine before.
constexpr int FRAME_SIZE = 10;
using command_frame = uint8_t[FRAME_SIZE];

void build_frame(command_frame frame, uint8_t code, uint32_t first, uint32_t second);
bool frame_crc_ok(const command_frame frame);
uint32_t frame_first(const command_frame frame);
uint32_t frame_second(const command_frame frame);

} // namespace ferrule
