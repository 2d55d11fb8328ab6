#include <gtest/gtest.h>

#include "cli/numbers.h"

using namespace ferrule;

namespace {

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
        uint32_t value = 0;
        EXPECT_EQ(parse_address(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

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

} // namespace
