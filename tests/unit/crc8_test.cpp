/*
 * Holds the CRC-8 to three fixed results, then compares it with a bit-by-bit loop for one-byte
 * inputs.
 */
#include <gtest/gtest.h>
#include <string>

#include "link/crc8.h"

namespace {

uint8_t crc_of(const std::string &text) {
    return crc8(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

TEST(Crc8, KnownVectors) {
    // With no bytes to fold in, the initial value comes back unchanged.
    EXPECT_EQ(crc_of(""), 0xFF);
    EXPECT_EQ(crc_of("123456789"), 0x0B);
    EXPECT_EQ(crc_of("abc"), 0x90);
}

// The table must agree with the bitwise definition (reflected 0x31, init 0xFF) for every byte
// value.
TEST(Crc8, AgreesWithBitwiseDefinitionOnEverySingleByte) {
    for (int value = 0; value < 256; ++value) {
        uint8_t reference = 0xFF ^ static_cast<uint8_t>(value);
        // Bits leave at the low end, so 0x31 is applied bit-reversed, as 0x8C.
        for (int bit = 0; bit < 8; ++bit)
            reference = (reference & 1) ? static_cast<uint8_t>((reference >> 1) ^ 0x8C)
                                        : static_cast<uint8_t>(reference >> 1);
        const auto byte = static_cast<uint8_t>(value);
        EXPECT_EQ(crc8(&byte, 1), reference) << "byte " << value;
    }
}

} // namespace
