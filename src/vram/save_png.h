#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "files/output_file.h"

namespace ferrule {

// Saves the w x h image of `rgb` (RGB_PIXEL_BYTES a pixel, line after line) to
// `out` as a PNG. Returns done, failed (said here) or output_closed (standard output's
// reader went away).
outcome save_png(const uint8_t *rgb, int32_t w, int32_t h, const output_file &out);

} // namespace ferrule
