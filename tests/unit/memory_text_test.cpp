// What a peek prints and a poke says, from the bytes.
#include <gtest/gtest.h>

#include "ops/memory_text.h"

using namespace ferrule;

namespace {

TEST(MemoryText, DumpShowsPrintableBytesOnlyAndEndsShort) {
    // Holds both edges of the printable range: 0x20 and 0x7E are shown, while 0x1F and 0x7F become
    // dots. Eighteen bytes fill one row of 16 and leave two.
    const uint8_t bytes[] = {0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF, 0x00, 0x7A,
                             0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x2E, 0x7C};
    // The second row's address is 0x801FFFF0 + 16, and its hex column is padded so that the text
    // column lines up.
    EXPECT_EQ(hex_dump(0x801FFFF0, bytes, sizeof bytes),
              "801ffff0  1f 20 41 7e 7f 80 ff 00  7a 30 31 32 33 34 35 36  |. A~....z0123456|\n"
              "80200000  2e 7c                                             |.||\n");
    // No bytes give no row, not even an address.
    EXPECT_EQ(hex_dump(0x80010000, bytes, 0), "");
}

TEST(MemoryText, ValuesAreLittleEndianWithTheirAddresses) {
    // The first four bytes read 0x12345678 as one u32, or 0x5678 and 0x1234 as two u16; addresses
    // advance by the width.
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x80};
    const struct {
        value_width width;
        std::string text;
    } cases[] = {
        {value_width::u8, "0x00000010: 0x78\n0x00000011: 0x56\n0x00000012: 0x34\n"
                          "0x00000013: 0x12\n0x00000014: 0x01\n0x00000015: 0x00\n"
                          "0x00000016: 0x00\n0x00000017: 0x80\n"},
        {value_width::u16, "0x00000010: 0x5678\n0x00000012: 0x1234\n0x00000014: 0x0001\n"
                           "0x00000016: 0x8000\n"},
        {value_width::u32, "0x00000010: 0x12345678\n0x00000014: 0x80000001\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(value_lines(0x10, bytes, sizeof bytes, c.width), c.text);
    EXPECT_EQ(byte_pairs(bytes, 3), " 78 56 34");
}

} // namespace
