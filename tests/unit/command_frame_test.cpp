#include <gtest/gtest.h>
#include <vector>

#include "link/command_frame.h"

namespace {

struct frame_case {
    uint8_t code;
    uint32_t first, second;
    std::vector<uint8_t> bytes;
};

TEST(CommandFrame, BuildsExactBytes) {
    const frame_case cases[] = {
        {'R', 0, 0, {0x52, 0, 0, 0, 0, 0, 0, 0, 0, 0x9B}},
        {'U', 0x80010000, 256, {0x55, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA7}},
    };
    for (const auto &c : cases) {
        command_frame frame;
        build_frame(frame, c.code, c.first, c.second);
        EXPECT_EQ(std::vector<uint8_t>(frame, frame + FRAME_SIZE), c.bytes) << c.code;
        EXPECT_TRUE(frame_crc_ok(frame));
        EXPECT_EQ(frame_first(frame), c.first);
        EXPECT_EQ(frame_second(frame), c.second);
    }
}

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
