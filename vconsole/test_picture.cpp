/*
 * Computes a test picture pixel by pixel from the coordinates alone: marked single pixels first,
 * then horizontal bands of colour bars, ramps and plain grey.
 */
#include "vconsole/test_picture.h"

namespace {

// Red sits in the low five bits: rgb(0, 31, 0) is 0x03E0. Nothing is masked, so each channel must
// stay within 0..31.
constexpr uint16_t rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>(r | g << 5 | b << 10);
}

uint16_t bar(unsigned x) {
    static const uint16_t bars[8] = {rgb(31, 31, 31), rgb(31, 31, 0), rgb(0, 31, 31), rgb(0, 31, 0),
                                     rgb(31, 0, 31),  rgb(31, 0, 0),  rgb(0, 0, 31),  rgb(0, 0, 0)};
    return bars[x / 128];
}

} // namespace

extern "C" uint16_t vconsole_test_picture_pixel(unsigned x, unsigned y) {
    const unsigned right = VCONSOLE_VRAM_WIDTH - 1;
    const unsigned bottom = VCONSOLE_VRAM_HEIGHT - 1;
    if (x > right || y > bottom) return 0;
    if (x == 0 && y == 0) return rgb(31, 0, 0);
    if (x == right && y == 0) return rgb(0, 31, 0);
    if (x == 0 && y == bottom) return rgb(0, 0, 31);
    if (x == right && y == bottom) return rgb(31, 31, 31);
    // Full red with bit 15 set, which rgb() leaves clear for channels in range.
    if (x == 512 && y == 448) return 0x801F;
    const unsigned level = x / 32;
    if (y < 128) return bar(x);
    if (y < 192) return rgb(level, 0, 0);
    if (y < 256) return rgb(0, level, 0);
    if (y < 320) return rgb(0, 0, level);
    if (y < 384) return rgb(level, level, level);
    return 0x4210;
}
