#pragma once
#include <cstdint>
#include <cstdlib>
#include <lodepng.h>
#include <string>
#include <vector>

// The colours a w x h rectangle of VRAM (1024 pixels a line, 16 bits each,
// little-endian) must have in the saved image, worked out apart from the tool's
// converter: each 5-bit channel widens by repeating its top bits (0 -> 0,
// 16 -> 132, 31 -> 255) and bit 15 is no colour.
inline std::vector<uint8_t> expected_rgb(const std::vector<uint8_t> &vram, int x, int y, int w,
                                         int h) {
    std::vector<uint8_t> rgb;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            const size_t at = 2 * (1024 * static_cast<size_t>(row) + static_cast<size_t>(column));
            const unsigned pixel = vram[at] | (vram[at + 1] << 8);
            for (int shift : {0, 5, 10}) {
                const unsigned c = (pixel >> shift) & 31;
                rgb.push_back(static_cast<uint8_t>(c << 3 | c >> 2));
            }
        }
    return rgb;
}

// The pixels of a PNG file as 8-bit RGB, or nothing when it cannot be decoded.
inline std::vector<uint8_t> decode_png(const std::string &path, unsigned &w, unsigned &h) {
    unsigned char *pixels = nullptr;
    if (lodepng_decode24_file(&pixels, &w, &h, path.c_str()) != 0) return {};
    std::vector<uint8_t> rgb(pixels, pixels + size_t{3} * w * h);
    free(pixels);
    return rgb;
}
