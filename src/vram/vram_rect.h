#pragma once
#include <cstdint>

namespace ferrule {

// A rectangle of VRAM, checked to lie inside it and to hold at least one pixel. X and W
// count 16-bit units, whatever the depth the GPU reads them at.
struct vram_rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// A place in VRAM, in 16-bit units across and lines down.
struct vram_point {
    int32_t x = 0, y = 0;
};

// How the GPU reads VRAM: texel indices of 4 or 8 bits (4 or 2 to a unit, low bits
// first), 15-bit colour (one to a unit), or 24-bit colour (a pixel to each 3 bytes).
enum class vram_depth { indexed4 = 4, indexed8 = 8, direct15 = 15, direct24 = 24 };

// The entries of a CLUT that colours indices of `depth` bits: 16 or 256.
constexpr int32_t clut_entries(vram_depth depth) {
    return depth == vram_depth::indexed4 ? 16 : 256;
}

// The image's width for a rectangle `w` units wide read at `depth`.
constexpr int32_t image_width(vram_depth depth, int32_t w) {
    switch (depth) {
    case vram_depth::indexed4:
        return 4 * w;
    case vram_depth::indexed8:
        return 2 * w;
    case vram_depth::direct15:
        return w;
    case vram_depth::direct24:
        return w * 2 / 3;
    }
    return w;
}

} // namespace ferrule
