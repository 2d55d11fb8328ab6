#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "common/output_file.h"
#include "link/link_context.h"

namespace ferrule {

// A rectangle of VRAM, checked to lie inside it and to hold at least one pixel.
struct vram_rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// Downloads the rectangle line by line and saves it to `out` as a PNG image.
// Returns done, link_failed (nothing written; the caller reports it), no_memory or
// failed (the image could not be written), the last two said here, or output_closed
// (standard output's reader went away).
outcome capture_vram(link_context &link, vram_rect rect, const output_file &out);

} // namespace ferrule
