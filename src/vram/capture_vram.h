#pragma once
#include <cstdint>

#include "link/link_context.h"

enum vram_result {
    VRAM_DONE,
    VRAM_LINK_FAILURE,       // no image written; the caller reports it
    VRAM_ALLOCATION_FAILURE, // its message printed
    VRAM_OUTPUT_FAILURE,     // the image could not be written; message printed
};

// VRAM as the console serves it to downloads: line y, column x lies at
// VRAM_BASE + 2 * (1024 * y + x).
constexpr uint32_t VRAM_BASE = 0x80020000;
constexpr uint32_t VRAM_LINE_BYTES = 2048;

// Downloads the w x h rectangle at (x, y) line by line and saves it to `path`
// as a PNG image. The rectangle has been checked to lie inside VRAM.
vram_result capture_vram(link_context &link, int32_t x, int32_t y, int32_t w, int32_t h,
                         const char *path);
