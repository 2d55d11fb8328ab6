/* The picture a fresh virtual console's VRAM holds when its directory has no vram.bin.
 *
 * 1024x512 pixels, 16-bit little-endian, PS1 colour: red = bits 0-4, green = bits 5-9,
 * blue = bits 10-14, bit 15 = mask bit. Built so that a wrong stride, byte order, channel
 * order or mishandled bit 15 shows at a glance:
 *
 *   rows   0..127  eight colour bars, 128 pixels wide, full intensity, left to right:
 *                  white, yellow, cyan, green, magenta, red, blue, black
 *   rows 128..191  red ramp:   red   = x / 32 (steps of 32 pixels, 0..31), other channels 0
 *   rows 192..255  green ramp: green = x / 32
 *   rows 256..319  blue ramp:  blue  = x / 32
 *   rows 320..383  grey ramp:  red = green = blue = x / 32
 *   rows 384..511  mid grey 0x4210
 *   pixel (512, 448) = 0x801F: red with bit 15 set
 *   corners: (0, 0) = 0x001F red, (1023, 0) = 0x03E0 green,
 *            (0, 511) = 0x7C00 blue, (1023, 511) = 0x7FFF white
 */
#ifndef VCONSOLE_TEST_PICTURE_H
#define VCONSOLE_TEST_PICTURE_H

#include <stdint.h>

#define VCONSOLE_VRAM_WIDTH 1024
#define VCONSOLE_VRAM_HEIGHT 512

#ifdef __cplusplus
extern "C" {
#endif

/* The test picture's pixel at (x, y); 0 outside the picture. */
uint16_t vconsole_test_picture_pixel(unsigned x, unsigned y);

#ifdef __cplusplus
}
#endif

#endif
