/*
 * Checks the conversion of 16-bit pixels to three bytes of red, green and blue, first one by one
 * and then as a buffer.
 */
#include <array>
#include <gtest/gtest.h>

#include "vram/pixel_convert.h"

using namespace ferrule;

namespace {

// Red is in the lowest five bits and bit 15 has no effect. Five bits widen by repeating their top
// ones: 16 becomes 128 + 4 = 132.
TEST(PixelConvert, ColourTable) {
    const struct {
        uint16_t pixel;
        std::array<uint8_t, 3> rgb;
    } cases[] = {
        {0x7FFF, {255, 255, 255}}, {0x001F, {255, 0, 0}}, {0x03E0, {0, 255, 0}},
        {0x7C00, {0, 0, 255}},     {0x8000, {0, 0, 0}},   {0x4210, {132, 132, 132}},
        {0xFFFF, {255, 255, 255}}, {0x0001, {8, 0, 0}},
    };
    for (const auto &c : cases) {
        std::array<uint8_t, 3> rgb{};
        pixel_to_rgb(c.pixel, rgb.data());
        EXPECT_EQ(rgb, c.rgb) << std::hex << c.pixel;
    }
}

TEST(PixelConvert, BufferIsLittleEndianAndInOrder) {
    // 0x1F, 0x00 is the pixel 0x001F, pure red; green and blue follow.
    const uint8_t pixels[] = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C};
    uint8_t rgb[9] = {};
    pixels_to_rgb(pixels, rgb, 3);
    const uint8_t expected[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_TRUE(std::equal(rgb, rgb + 9, expected));
}

} // namespace
