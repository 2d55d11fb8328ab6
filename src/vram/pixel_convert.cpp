/*
 * Expands 16-bit pixels to RGB bytes one at a time, assembling each from its low byte first,
 * whatever the host's byte order.
 */
#include "vram/pixel_convert.h"

namespace ferrule {

namespace {
uint8_t widen(unsigned channel) {
    // For example, 16 gives 128 | 4 = 132.
    return static_cast<uint8_t>((channel << 3) | (channel >> 2));
}
} // namespace

void pixel_to_rgb(uint16_t pixel, uint8_t rgb[3]) {
    rgb[0] = widen(pixel & 0x1Fu);
    rgb[1] = widen((pixel >> 5) & 0x1Fu);
    rgb[2] = widen((pixel >> 10) & 0x1Fu);
}

void pixels_to_rgb(const uint8_t *pixels, uint8_t *rgb, size_t count) {
    for (size_t i = 0; i < count; ++i)
        pixel_to_rgb(static_cast<uint16_t>(pixels[2 * i] | (pixels[2 * i + 1] << 8)), rgb + 3 * i);
}

} // namespace ferrule
