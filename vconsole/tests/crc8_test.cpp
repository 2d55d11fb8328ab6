// The link's CRC-8 as the virtual console computes it: damage it cannot see.
#include "crc8.h"
#include "test_host.h"

#include <gtest/gtest.h>

namespace {

// The damage the CRC cannot see: two bytes differ, the CRC is the same. One byte is
// too few for it, so such a block is left alone.
TEST(Crc8, ChangeKeepingTheCrcChangesTwoBytesAndNotTheCrc) {
    for (std::size_t size : {1u, 2u, 3u, 127u, 2048u}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const vctest::ByteVec original = vctest::pattern(size, seed);
            vctest::ByteVec changed = original;
            vconsole::change_keeping_crc8(changed);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < size; ++i)
                differ += original[i] != changed[i] ? 1 : 0;
            EXPECT_EQ(differ, size < 2 ? 0u : 2u) << size << " bytes, seed " << seed;
            EXPECT_EQ(vconsole::crc8(changed), vconsole::crc8(original))
                << size << " bytes, seed " << seed;
        }
    }
}

} // namespace
