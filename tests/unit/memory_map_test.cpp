#include <gtest/gtest.h>

#include "common/memory_map.h"

namespace {

using namespace ferrule;

// The part of a range that downloads read as VRAM: 0x80020000 up to 0x80120000.
TEST(MemoryMap, VramWindowPartOfARange) {
    const struct {
        uint32_t address, size;
        uint64_t start, end; // start == end: nothing of it
    } cases[] = {
        {0x80000000, 0x20000, 0, 0},                    // ends where the window begins
        {0x8001FFF0, 0x20, 0x80020000, 0x80020010},     // runs into it
        {0x80000000, 0x200000, 0x80020000, 0x80120000}, // covers it whole
        {0x80100000, 16, 0x80100000, 0x80100010},       // inside it
        {0x8011FFF0, 0x20, 0x8011FFF0, 0x80120000},     // runs out of it
        {0x80120000, 16, 0, 0},                         // begins where it ends
        {0x80050000, 0, 0, 0},                          // nothing asked for
        {0xFFFFFFF0, 0xFFFFFFFF, 0, 0},                 // past 4 GiB, far above it
        {0x00020000, 0x100000, 0, 0},                   // the same RAM, another segment
    };
    for (const auto &c : cases) {
        const address_span part = vram_window_part(c.address, c.size);
        SCOPED_TRACE(c.address);
        EXPECT_EQ(part.empty(), c.start == c.end);
        if (!part.empty()) {
            EXPECT_EQ(part.start, c.start);
            EXPECT_EQ(part.end, c.end);
        }
    }
}

} // namespace
