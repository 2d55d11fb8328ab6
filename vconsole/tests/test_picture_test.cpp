// The test picture a fresh console's VRAM holds. The console's CRC-8 and frames are
// checked against the host's, and against the known values, in
// tests/unit/codec_crosscheck_test.cpp.
#include "vconsole/test_picture.h"

#include <gtest/gtest.h>

namespace {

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
