#pragma once
#include <cstddef>
#include <cstdint>

#include "vram/vram_rect.h"

namespace ferrule {

// A pixel with its opacity: red, green, blue, alpha.
constexpr size_t RGBA_PIXEL_BYTES = 4;

// How a rectangle's 16-bit units become pixels: at `depth`, and for 4 and 8 bits through
// `clut` (clut_entries(depth) little-endian 15-bit entries, as VRAM holds them) or, with
// no CLUT, as grey levels from black to white.
struct texel_reading {
    vram_depth depth = vram_depth::direct15;
    const uint8_t *clut = nullptr;
};

// The bytes one pixel takes in the image: RGBA through a CLUT, whose entry 0x0000 the GPU
// draws transparent; RGB otherwise.
size_t image_pixel_bytes(const texel_reading &how);

// Converts one line of `units` 16-bit units (little-endian, 2 bytes each) into
// image_width(how.depth, units) pixels at `out`, image_pixel_bytes(how) bytes each. At
// 24 bits each 3 bytes are red, green, blue, so `units` must be a multiple of 3.
void convert_line(const texel_reading &how, const uint8_t *line, size_t units, uint8_t *out);

} // namespace ferrule
