// The CRC and frame layout the link depends on, checked against known vectors.
#include "crc8.h"
#include "frame.h"
#include "line_log.h"
#include "test_host.h"
#include "vconsole/test_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc8, KnownVectors) {
    const struct {
        const char *text;
        std::uint8_t crc;
    } cases[] = {{"", 0xFF}, {"123456789", 0x0B}, {"abc", 0x90}};
    for (const auto &c : cases)
        EXPECT_EQ(vconsole::crc8(vctest::bytes_of(c.text)), c.crc) << '"' << c.text << '"';
}

// The damage the CRC cannot see: two bytes differ, the CRC is the same. One byte is
// too few for it, so such a block is left alone.
TEST(Crc8, ChangeKeepingTheCrcChangesTwoBytesAndNotTheCrc) {
    for (std::size_t size : {1u, 2u, 3u, 127u, 2048u}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const vctest::ByteVec original = vctest::pattern(size, seed);
            vctest::ByteVec changed = original;
            vconsole::change_keeping_crc8(changed);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < size; ++i)
                differ += original[i] != changed[i] ? 1 : 0;
            EXPECT_EQ(differ, size < 2 ? 0u : 2u) << size << " bytes, seed " << seed;
            EXPECT_EQ(vconsole::crc8(changed), vconsole::crc8(original))
                << size << " bytes, seed " << seed;
        }
    }
}

TEST(Frame, EncodesCodeFieldsBigEndianAndCrc) {
    const struct {
        std::uint8_t code;
        std::uint32_t f1, f2;
        const char *hex;
    } cases[] = {
        {'R', 0, 0,
         "52"
         "00000000"
         "00000000"
         "9b"},
        {'U', 0x80010000, 256,
         "55"
         "80010000"
         "00000100"
         "a7"},
    };
    for (const auto &c : cases) {
        const vconsole::Frame frame = vconsole::encode_frame(c.code, c.f1, c.f2);
        EXPECT_EQ(vconsole::hex_bytes(frame), c.hex);
        EXPECT_TRUE(vconsole::frame_crc_ok(frame));
        const vconsole::FrameFields back = vconsole::decode_frame(frame);
        EXPECT_EQ(back.code, c.code);
        EXPECT_EQ(back.f1, c.f1);
        EXPECT_EQ(back.f2, c.f2);
    }
}

TEST(TestPicture, CornersMaskBitAndRampsAreWhereDocumented) {
    const struct {
        unsigned x, y;
        std::uint16_t pixel;
    } cases[] = {
        {0, 0, 0x001F},     {1023, 0, 0x03E0},    {0, 511, 0x7C00},   {1023, 511, 0x7FFF},
        {512, 448, 0x801F}, {1, 0, 0x7FFF},       {130, 5, 0x03FF},   {1000, 100, 0x0000},
        {64, 130, 2},       {1022, 200, 31 << 5}, {40, 300, 1 << 10}, {993, 350, 0x7FFF},
        {500, 400, 0x4210}, {1024, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vconsole_test_picture_pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
}

} // namespace
