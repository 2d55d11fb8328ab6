#pragma once
#include <cstdint>

namespace ferrule {

// A rectangle of VRAM, checked to lie inside it and to hold at least one pixel.
struct vram_rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

} // namespace ferrule
