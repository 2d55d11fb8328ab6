#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "files/output_file.h"

namespace ferrule {

// An image, line after line: RGB_PIXEL_BYTES a pixel, or RGBA_PIXEL_BYTES with `alpha`.
struct png_image {
    const uint8_t *pixels = nullptr;
    int32_t w = 0, h = 0;
    bool alpha = false;
};

// Saves `image` to `out` as a PNG. Returns done, failed (said here) or output_closed
// (standard output's reader went away).
outcome save_png(const png_image &image, const output_file &out);

} // namespace ferrule
