// Lines of VRAM read at each depth, against a decoder written here from the GPU's formats.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_bytes.h"
#include "vram/texel_convert.h"

using namespace ferrule;

namespace {

// The colour of a 15-bit value, each 5-bit channel's top bits repeated below it.
std::vector<uint8_t> colour_of(unsigned value) {
    std::vector<uint8_t> rgb;
    for (int shift : {0, 5, 10}) {
        const unsigned c = (value >> shift) % 32;
        rgb.push_back(static_cast<uint8_t>(c * 8 + c / 4));
    }
    return rgb;
}

// Units hold indices from bit 0 up.
std::vector<unsigned> indices_of(const std::vector<uint8_t> &line, unsigned bits) {
    std::vector<unsigned> indices;
    for (size_t u = 0; u + 1 < line.size(); u += 2) {
        const unsigned unit = line[u] | line[u + 1] << 8;
        for (unsigned at = 0; at < 16; at += bits)
            indices.push_back(unit >> at & ((1u << bits) - 1));
    }
    return indices;
}

std::vector<uint8_t> converted(const texel_reading &how, const std::vector<uint8_t> &line) {
    const size_t units = line.size() / 2;
    std::vector<uint8_t> out(
        static_cast<size_t>(image_width(how.depth, static_cast<int32_t>(units))) *
        image_pixel_bytes(how));
    convert_line(how, line.data(), units, out.data());
    return out;
}

TEST(TexelConvert, EachDepthReadsTheLineAsTheGpuDoes) {
    auto clut = test_pattern(512, 4);
    clut[2 * 5] = clut[2 * 5 + 1] = 0; // entry 5: transparent
    clut[2 * 6] = 0x00;
    clut[2 * 6 + 1] = 0x80; // entry 6: only bit 15, black yet opaque
    const auto line = test_pattern(24, 8);
    for (int depth : {4, 8}) {
        SCOPED_TRACE(depth);
        auto marked = line;
        marked[0] = depth == 4 ? 0x65 : 5; // the first indices: 5 and, at 4 bits, 6
        marked[1] = depth == 4 ? 0x00 : 6;
        std::vector<uint8_t> coloured;
        std::vector<uint8_t> grey;
        for (unsigned index : indices_of(marked, static_cast<unsigned>(depth))) {
            const unsigned entry = clut[2 * index] | clut[2 * index + 1] << 8;
            const auto rgb = colour_of(entry);
            coloured.insert(coloured.end(), rgb.begin(), rgb.end());
            coloured.push_back(entry == 0 ? 0 : 255);
            const auto level = static_cast<uint8_t>(index * 255 / ((1u << depth) - 1));
            grey.insert(grey.end(), {level, level, level});
        }
        const auto bits = static_cast<vram_depth>(depth);
        EXPECT_EQ(converted({bits, clut.data()}, marked), coloured);
        EXPECT_EQ(converted({bits, nullptr}, marked), grey);
        const auto first = converted({bits, clut.data()}, marked);
        EXPECT_EQ(first[3], 0);   // entry 5
        EXPECT_EQ(first[7], 255); // entry 6
    }
    // 24 bits: each 3 bytes red, green, blue, across the units.
    EXPECT_EQ(converted({vram_depth::direct24, nullptr}, line), line);
    std::vector<uint8_t> direct;
    for (size_t u = 0; u < line.size(); u += 2) {
        const auto rgb = colour_of(line[u] | line[u + 1] << 8);
        direct.insert(direct.end(), rgb.begin(), rgb.end());
    }
    EXPECT_EQ(converted({vram_depth::direct15, clut.data()}, line), direct);
}

} // namespace
