#include "vram/texel_convert.h"

#include <cstring>

#include "vram/pixel_convert.h"

namespace ferrule {

namespace {

// Index `i` of a line read at 4 or 8 bits: units hold their indices low bits first, and
// being little-endian, so do the bytes in order.
unsigned index_at(const uint8_t *line, vram_depth depth, size_t i) {
    if (depth == vram_depth::indexed8) return line[i];
    const uint8_t both = line[i / 2];
    return i % 2 == 0 ? both & 0x0Fu : both >> 4;
}

void index_to_rgba(const uint8_t *clut, unsigned index, uint8_t *rgba) {
    const size_t at = size_t{2} * index;
    const auto entry = static_cast<uint16_t>(clut[at] | (clut[at + 1] << 8));
    pixel_to_rgb(entry, rgba);
    rgba[3] = entry == 0 ? 0 : 0xFF;
}

// 0 is black and the highest index white, evenly between.
uint8_t grey_of(vram_depth depth, unsigned index) {
    return static_cast<uint8_t>(depth == vram_depth::indexed4 ? index * 0x11u : index);
}

} // namespace

size_t image_pixel_bytes(const texel_reading &how) {
    const bool indexed = how.depth == vram_depth::indexed4 || how.depth == vram_depth::indexed8;
    return indexed && how.clut != nullptr ? RGBA_PIXEL_BYTES : RGB_PIXEL_BYTES;
}

void convert_line(const texel_reading &how, const uint8_t *line, size_t units, uint8_t *out) {
    switch (how.depth) {
    case vram_depth::direct15:
        pixels_to_rgb(line, out, units);
        return;
    case vram_depth::direct24:
        memcpy(out, line, units / 3 * 3 * 2);
        return;
    case vram_depth::indexed4:
    case vram_depth::indexed8:
        break;
    }
    const size_t pixels = static_cast<size_t>(image_width(how.depth, static_cast<int32_t>(units)));
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned index = index_at(line, how.depth, i);
        if (how.clut != nullptr) {
            index_to_rgba(how.clut, index, out + RGBA_PIXEL_BYTES * i);
            continue;
        }
        const uint8_t grey = grey_of(how.depth, index);
        memset(out + RGB_PIXEL_BYTES * i, grey, RGB_PIXEL_BYTES);
    }
}

} // namespace ferrule
