// A damaged frame is caught. What a frame's bytes are, against known frames and the
// console's own codec: codec_crosscheck_test.cpp.
#include <algorithm>
#include <gtest/gtest.h>

#include "link/command_frame.h"

using namespace ferrule;

namespace {

TEST(CommandFrame, DetectsAnyFlippedBit) {
    command_frame frame;
    build_frame(frame, 'D', 0x80020000, 2048);
    for (int bit = 0; bit < FRAME_SIZE * 8; ++bit) {
        command_frame damaged;
        std::copy(frame, frame + FRAME_SIZE, damaged);
        damaged[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
        EXPECT_FALSE(frame_crc_ok(damaged)) << "bit " << bit;
    }
}

} // namespace
