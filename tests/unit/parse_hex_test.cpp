/*
 * Checks the lenient hex reader, which has no way to refuse a text and keeps the digits read
 * before the first unsuitable character.
 */
#include <gtest/gtest.h>

#include "cli/cli_options.h"

namespace {

// With no digits the result is 0. Only a lower-case 0x is skipped, so 0X10 ends at the X, and nine
// digits keep the low 32 bits.
TEST(ParseHex, Table) {
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"80010000", 0x80010000},
        {"0x80010000", 0x80010000},
        {"0x8001zz", 0x8001},
        {"12g4", 0x12},
        {"0X10", 0},
        {"", 0},
        {"0x", 0},
        {"xyz", 0},
        {"aBcDeF", 0xABCDEF},
        {"123456789", 0x23456789},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"-1", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_hex(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
