#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

// A pixel once converted: red, green, blue.
constexpr size_t RGB_PIXEL_BYTES = 3;

// A VRAM pixel holds red in bits 0-4, green in 5-9 and blue in 10-14; bit 15 is
// not a colour. Each 5-bit channel c widens to 8 bits as (c << 3) | (c >> 2), so
// 0 stays 0 and 31 becomes 255.
void pixel_to_rgb(uint16_t pixel, uint8_t rgb[3]);

// Converts `count` little-endian 16-bit pixels into 3 bytes each (red, green, blue).
void pixels_to_rgb(const uint8_t *pixels, uint8_t *rgb, size_t count);

} // namespace ferrule
