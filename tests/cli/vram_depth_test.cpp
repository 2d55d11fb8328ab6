// VRAM read as the GPU reads it (--depth, --clut) through the shipped binary, against a
// decoder written here from the GPU's formats.
#include <gtest/gtest.h>
#include <lodepng.h>

#include "cli/both_transports.h"

namespace {

// Builds a pattern of VRAM, has the program capture rectangles of it at each depth, and compares
// the PNG pixel by pixel with a picture decoded here. Each capture value feeds both sides: args_of
// turns it into the command line and gpu_picture into the expected RGBA bytes, both working from
// the same VRAM bytes. Positions and widths count 16-bit VRAM units, not pixels, so the PNG's
// width depends on the depth. The remaining tests check the frames sent when a CLUT is fetched,
// and the option combinations that must be refused before the adapter is used.
struct capture {
    int depth;
    int x, y, w, h;
    int clut_x = -1, clut_y = -1; // -1: grey levels
};

// VRAM is 512 rows of 1024 little-endian 16-bit units, so column 10 of row 20 starts at byte 2 *
// (1024 * 20 + 10) = 40980. There is no bounds check: the rectangle and the whole CLUT must lie
// inside VRAM.
unsigned unit_at(const std::vector<uint8_t> &vram, int column, int row) {
    const size_t at = 2 * (1024 * static_cast<size_t>(row) + static_cast<size_t>(column));
    return vram[at] | (vram[at + 1] << 8);
}

void push_colour(std::vector<uint8_t> &rgba, unsigned colour, uint8_t alpha) {
    // Red sits in the lowest five bits, then green, then blue, which gives RGB byte order. Bit 15
    // is not looked at here.
    for (int shift : {0, 5, 10}) {
        const unsigned c = (colour >> shift) & 31;
        // Repeating the top bits in the low ones stretches 0..31 over the full 0..255: 31 becomes
        // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would stop at 248.
        rgba.push_back(static_cast<uint8_t>(c << 3 | c >> 2));
    }
    rgba.push_back(alpha);
}

// The picture the GPU makes of the rectangle, 4 bytes a pixel.
std::vector<uint8_t> gpu_picture(const std::vector<uint8_t> &vram, const capture &c) {
    std::vector<uint8_t> rgba;
    for (int row = c.y; row < c.y + c.h; ++row) {
        if (c.depth == 24) {
            // 24-bit pixels straddle units, so the row is first laid out as bytes, low byte of
            // each unit first. Nine units give 18 bytes and so 6 pixels. The list starts afresh on
            // each row, so no pixel runs on into the next.
            std::vector<uint8_t> bytes;
            for (int column = c.x; column < c.x + c.w; ++column) {
                bytes.push_back(static_cast<uint8_t>(unit_at(vram, column, row)));
                bytes.push_back(static_cast<uint8_t>(unit_at(vram, column, row) >> 8));
            }
            for (size_t p = 0; p + 3 <= bytes.size(); p += 3)
                rgba.insert(rgba.end(), {bytes[p], bytes[p + 1], bytes[p + 2], 255});
            continue;
        }
        // Only depths 4 and 8 are meant to get this far; the caller builds the 15-bit picture
        // itself.
        const unsigned per_unit = 16 / static_cast<unsigned>(c.depth);
        const unsigned mask = (1u << c.depth) - 1;
        for (int column = c.x; column < c.x + c.w; ++column)
            for (unsigned k = 0; k < per_unit; ++k) {
                // The lowest bits are the leftmost pixel: at depth 4 a unit of 0x4321 gives the
                // indices 1, 2, 3, 4 from left to right.
                const unsigned index = (unit_at(vram, column, row) >> (c.depth * k)) & mask;
                if (c.clut_x < 0) {
                    // Scales the largest index to white: index 7 at depth 4 gives 7 * 255 / 15 =
                    // 119, while at depth 8 the index is the grey level itself.
                    const auto grey = static_cast<uint8_t>(index * 255 / mask);
                    rgba.insert(rgba.end(), {grey, grey, grey, 255});
                    continue;
                }
                const unsigned colour = unit_at(vram, c.clut_x + static_cast<int>(index), c.clut_y);
                // The whole 16-bit entry is compared, so 0x8000 is opaque black while 0x0000 is
                // transparent.
                push_colour(rgba, colour, colour == 0 ? 0 : 255);
            }
    }
    return rgba;
}

std::vector<std::string> args_of(const capture &c, const std::string &png) {
    std::vector<std::string> args{"-v",
                                  std::to_string(c.x),
                                  std::to_string(c.y),
                                  std::to_string(c.w),
                                  std::to_string(c.h),
                                  "--depth",
                                  std::to_string(c.depth),
                                  "-f",
                                  png};
    // Without a CLUT the option is left out altogether, which is what asks for grey levels.
    if (c.clut_x >= 0) {
        args.push_back("--clut");
        args.push_back(std::to_string(c.clut_x) + "," + std::to_string(c.clut_y));
    }
    return args;
}

class VramDepthThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(VramDepthThrough);

TEST_P(VramDepthThrough, CapturesMatchTheGpusPicture) {
    auto vram = test_pattern(1024 * 512 * 2, 21);
    // Two entries of each CLUT are 0x0000, which the GPU leaves transparent.
    for (const auto &[column, row] : {std::pair{512 + 3, 300}, {512 + 200, 300}, {16 + 5, 7}})
        vram[2 * (1024 * row + column)] = vram[2 * (1024 * row + column) + 1] = 0;
    // The 8-bit grey case ends exactly at the bottom right corner of VRAM (1000 + 24 = 1024, 500 +
    // 12 = 512). The 24-bit widths have to be multiples of 3.
    const capture cases[] = {
        {4, 64, 10, 8, 5, 16, 7}, {8, 100, 20, 12, 4, 512, 300},
        {4, 0, 0, 5, 3},          {8, 1000, 500, 24, 12},
        {24, 30, 40, 9, 4},       {24, 1011, 511, 12, 1},
        {15, 3, 4, 5, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(args_of(c, "")));
        console_dir console;
        host_dir host;
        console.write("vram.bin", vram);
        const auto run = run_via(args_of(c, host.file("v.png")), console);
        EXPECT_EQ(run.status, 0) << run.out;
        unsigned char *pixels = nullptr;
        unsigned w = 0, h = 0;
        // Decoding to 32 bits gives RGBA whatever colour type the PNG stores. This has to be an
        // ASSERT, as the pixels are read straight after.
        ASSERT_EQ(lodepng_decode32_file(&pixels, &w, &h, host.file("v.png").c_str()), 0u);
        const std::vector<uint8_t> got(pixels, pixels + size_t{4} * w * h);
        free(pixels);
        // Pixels per unit, indexed by depth: 10 units at depth 4 make 40 pixels. Depths 15 and 24
        // never index it, which would run past its end.
        const unsigned widths[] = {0, 0, 0, 0, 4, 0, 0, 0, 2};
        const unsigned expected_w = c.depth == 24   ? c.w * 2 / 3
                                    : c.depth == 15 ? c.w
                                                    : c.w * widths[c.depth];
        EXPECT_EQ(w, expected_w);
        EXPECT_EQ(h, static_cast<unsigned>(c.h));
        // Direct colour is opaque throughout: unlike a CLUT entry, a unit of 0x0000 gets alpha 255
        // here.
        if (c.depth == 15) {
            std::vector<uint8_t> rgba;
            for (int row = c.y; row < c.y + c.h; ++row)
                for (int column = c.x; column < c.x + c.w; ++column)
                    push_colour(rgba, unit_at(vram, column, row), 255);
            EXPECT_TRUE(got == rgba);
        } else {
            EXPECT_TRUE(got == gpu_picture(vram, c));
        }
    }
}

TEST(VramDepth, TheClutComesFirstInTheSameRun) {
    console_dir console;
    host_dir host;
    const auto run = run_ferrule(
        {"-v", "10", "20", "2", "1", "--depth", "8", "--clut", "32,5", "-f", host.file("v.png")},
        console);
    EXPECT_EQ(run.status, 0);
    // The CLUT and the lines are one capture, closed once.
    EXPECT_EQ(run.out, banner() +
                           "Downloading VRAM from coordinate 10,20 of size 2,1...\n"
                           "Downloading CLUT...\n" +
                           plain_lines(512) + "Downloading line 1 of 1...\n" + plain_lines(4) +
                           closing_line(516) + "Saving to PNG image: " + host.file("v.png") + "\n");
    const auto frames = frames_sent(console);
    ASSERT_EQ(frames.size(), 2u);
    // 'D', then the address and the count, big-endian: 256 entries at 32,5, then the line.
    const std::vector<uint8_t> clut{'D', 0x80, 0x02, 0x28, 0x40, 0x00, 0x00, 0x02, 0x00};
    const std::vector<uint8_t> line{'D', 0x80, 0x02, 0xA0, 0x14, 0x00, 0x00, 0x00, 0x04};
    EXPECT_EQ(slice(bytes_from_hex(frames[0]), 0, 9), clut);
    EXPECT_EQ(slice(bytes_from_hex(frames[1]), 0, 9), line);
}

TEST(VramDepth, RefusesWhatTheGpuCannotRead) {
    // Each row is meant to break one rule. 784 is a multiple of 16, so it passes as a position,
    // but 784 + 256 entries runs past column 1024. The last row is 3 wide so that the 24-bit width
    // rule is not what refuses it.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--depth", "24", "-v", "0", "0", "4", "1"}, "VRAM width must be a multiple of 3"},
        {{"--depth", "16", "-v", "0", "0", "4", "1"}, "Wrong depth '16': 4, 8, 15 or 24"},
        {{"--clut", "8,0", "--depth", "4", "-v", "0", "0", "4", "1"}, "Wrong CLUT position '8,0'"},
        {{"--clut", "0,512", "--depth", "4", "-v", "0", "0", "4", "1"}, "Wrong CLUT position"},
        {{"--clut", "16", "--depth", "4", "-v", "0", "0", "4", "1"}, "Wrong CLUT position '16'"},
        {{"--clut", "784,0", "--depth", "8", "-v", "0", "0", "4", "1"},
         "The CLUT must lie within VRAM"},
        {{"--clut", "0,0", "-v", "0", "0", "4", "1"}, "Option --clut needs --depth 4 or 8"},
        {{"--clut", "0,0", "--depth", "24", "-v", "0", "0", "3", "1"},
         "Option --clut needs --depth 4 or 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        host_dir host;
        auto args = c.args;
        args.insert(args.end(), {"-f", host.file("v.png")});
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // The refusal must come before any exchange with the adapter, not just before the image is
        // written.
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

} // namespace
