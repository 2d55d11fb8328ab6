/*
 * Runs the command line's number parsers over tables of accepted and refused texts. A parser
 * returns whether it took the text and writes the result through its last argument. The loops
 * compare that result only where the text is accepted, so the zeros and empty vectors beside
 * refused texts are filler. Across the tables a text must be used up whole: spaces, unit suffixes
 * and a bare "0x" are refused.
 */
#include <gtest/gtest.h>

#include "cli/numbers.h"

using namespace ferrule;

namespace {

// Digits are hexadecimal with or without the prefix, so "0X10" is 16. The limit is on digits, not
// on the value: leading zeros count, and "0x0000000F" just fits with eight.
TEST(ParseAddress, TakesOneToEightHexDigitsAndNothingElse) {
    const struct {
        const char *text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"80010000", true, 0x80010000},
        {"0x80010000", true, 0x80010000},
        {"0X10", true, 0x10},
        {"aBcDeF", true, 0xABCDEF},
        {"0", true, 0},
        {"0xFFFFFFFF", true, 0xFFFFFFFF},
        {"0x0000000F", true, 0xF},
        {"", false, 0},
        {"0x", false, 0},
        {"zz", false, 0},
        {"0x8001zz", false, 0},
        {"12g4", false, 0},
        {"123456789", false, 0}, // nine digits: more than an address holds
        {"-1", false, 0},
        {" 10", false, 0},
        {"10 ", false, 0},
        {"0x0x10", false, 0},
    };
    for (const auto &c : cases) {
        // Fresh for each case, so a value left over from the case before cannot pass for this
        // one's.
        uint32_t value = 0;
        EXPECT_EQ(parse_address(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// Decimal unless prefixed with 0x, and zero is refused. The twenty-digit text is larger than 64
// bits can hold, so a parser that let its sum wrap could take it for a small count.
TEST(ParseCount, TakesOneToTwoGigabytesLessOne) {
    const struct {
        const char *text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"1", true, 1},
        {"4096", true, 4096},
        {"0x800", true, 2048},
        {"0X10", true, 16},
        {"2147483647", true, 2147483647},
        {"0x7FFFFFFF", true, 2147483647},
        {"0", false, 0},
        {"0x0", false, 0},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"-5", false, 0},
        {"64k", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"1e3", false, 0},
        {"+5", false, 0},
    };
    for (const auto &c : cases) {
        int32_t value = 0;
        EXPECT_EQ(parse_count(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// The range is lopsided: -2147483648 is accepted though its magnitude does not fit a positive
// int32_t, so the digits cannot simply be gathered in one and negated.
TEST(ParseDecimal, TakesSignedThirtyTwoBitDecimals) {
    const struct {
        const char *text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"1023", true, 1023},
        {"-1", true, -1},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12px", false, 0},
        {"0x10", false, 0},
        {"ten", false, 0},
    };
    for (const auto &c : cases) {
        int32_t value = 0;
        EXPECT_EQ(parse_decimal(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// "2.5" is 2 * 1000000 + 500000 microseconds. A nonzero fraction too fine to show is raised to 1,
// so a positive time does not turn into zero, while further zeros in "1.0000000" add nothing. The
// top is 2147483647 seconds exactly; half a second more is refused.
TEST(ParseSeconds, TakesPositiveDecimalSecondsWithAFraction) {
    const struct {
        const char *text;
        bool ok;
        int64_t microseconds;
    } cases[] = {
        {"1", true, 1000000},
        {"2.5", true, 2500000},
        {".25", true, 250000},
        {"3.", true, 3000000},
        {"0.000001", true, 1},
        {"0.0000001", true, 1}, // finer than a microsecond: still some time
        {"1.0000000", true, 1000000},
        {"2147483647", true, 2147483647000000},
        {"2147483647.5", false, 0},
        {"2147483648", false, 0},
        {"0", false, 0},
        {"0.0", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1e3", false, 0},
        {"5m", false, 0},
        {"0x10", false, 0},
        {"1.2.3", false, 0},
        {" 1", false, 0},
    };
    for (const auto &c : cases) {
        int64_t microseconds = 0;
        EXPECT_EQ(parse_seconds(c.text, microseconds), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(microseconds, c.microseconds) << '"' << c.text << '"';
        }
    }
}

TEST(ParsePokeValues, HexPairsAndLittleEndianValues) {
    const struct {
        const char *text;
        // Otherwise the width of the value in bytes, which also sets its limit: 255 fits in one
        // byte, 256 does not.
        unsigned size; // 0: hex pairs
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"deadbeef", 0, true, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"00", 0, true, {0x00}},
        {"AbCd", 0, true, {0xAB, 0xCD}},
        {"abc", 0, false, {}},
        {"", 0, false, {}},
        {"0xab", 0, false, {}},
        {"ag", 0, false, {}},
        {"a b", 0, false, {}},
        {"255", 1, true, {0xFF}},
        {"256", 1, false, {}},
        {"0x1234", 2, true, {0x34, 0x12}},
        {"0x10000", 2, false, {}},
        {"0x12345678", 4, true, {0x78, 0x56, 0x34, 0x12}},
        {"4294967295", 4, true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"4294967296", 4, false, {}},
        {"-1", 4, false, {}},
        {"", 2, false, {}},
        {"0x", 2, false, {}},
        {"12ab", 2, false, {}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes;
        // The two parsers read differently: hex pairs are kept in the order written and take no
        // prefix, while "0x1234" as a two-byte value comes out as 34 12.
        const bool ok = c.size == 0 ? parse_hex_bytes(c.text, bytes)
                                    : parse_little_endian(c.text, c.size, bytes);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << "\" " << c.size;
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
        }
    }
}

// Zero is accepted here, unlike in a count. Without the prefix digits are decimal, so "1f" is
// refused where parse_address() would read it as hexadecimal.
TEST(ParseOffset, TakesDecimalOrHexUpToThirtyTwoBits) {
    const struct {
        const char *text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},           {"16", true, 16},
        {"0x10", true, 16},       {"4294967295", true, UINT32_MAX},
        {"4294967296", false, 0}, {"", false, 0},
        {"0x", false, 0},         {"1f", false, 0},
        {"+1", false, 0},
    };
    for (const auto &c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(parse_offset(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

} // namespace
