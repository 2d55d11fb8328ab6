// The soak's judges of what a run left behind, on small made-up memories: each must
// catch what it is there to catch, or the soak could not fail.
#include <gtest/gtest.h>

#include "soak/outcome_checks.h"

namespace {

// Byte i is first + i * 13 modulo 256, so the contents are fixed and neighbouring bytes differ.
bytes filled(size_t size, uint8_t first) {
    bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(first + i * 13);
    return out;
}

TEST(JudgeDelivery, LeadingWholeBlocksOnlyAndUnseenChangesWithinTheAllowance) {
    const size_t offset = 100;
    // At offset 100 the old bytes run 21 + i * 13 (1 + 1300 modulo 256) against 7 + i * 13 in the
    // data, so no sent byte equals the one it replaces and a block cannot count as both old and
    // new.
    const bytes before = filled(10000, 1);
    const bytes data = filled(5000, 7); // blocks of 2048, 2048, 904
    auto landed = [&](size_t blocks) {
        bytes after = before;
        // Three blocks would be 6144 bytes, so the min stops the copy at the 5000 there are.
        std::copy_n(data.begin(), std::min<size_t>(blocks * 2048, data.size()),
                    after.begin() + offset);
        return after;
    };
    const struct {
        const char *what;
        bytes after;
        size_t allowance;
        bool wrong;
        size_t landed, changed, allowance_left;
    } cases[] = {
        {"nothing", landed(0), 0, false, 0, 0, 0},
        {"one block", landed(1), 0, false, 1, 0, 0},
        {"all", landed(3), 1, false, 3, 0, 1},
        {"a later block without an earlier",
         [&] {
             bytes after = before;
             // Only the second block is written: the first still holds old bytes, which opens the
             // gap that makes the second wrong.
             std::copy_n(data.begin() + 2048, 2048, after.begin() + offset + 2048);
             return after;
         }(),
         0, true, 0, 0, 0},
        {"half a block",
         [&] {
             bytes after = landed(1);
             // The second block is left with 1000 new bytes and 1048 old ones, so it matches
             // neither side.
             std::copy_n(data.begin() + 2048, 1000, after.begin() + offset + 2048);
             return after;
         }(),
         0, true, 1, 0, 0},
        {"two bytes changed unseen",
         [&] {
             bytes after = landed(3);
             // Offsets 2100 and 2101 both fall in the second block, so the two changes together
             // use up one unit of allowance.
             after[offset + 2100] ^= 0x5A;
             after[offset + 2101] ^= 0x33;
             return after;
         }(),
         1, false, 3, 2, 0},
        {"two bytes changed, none allowed",
         [&] {
             bytes after = landed(3);
             after[offset + 2100] ^= 0x5A;
             after[offset + 2101] ^= 0x33;
             return after;
         }(),
         0, true, 1, 0, 0},
        {"three bytes changed",
         [&] {
             bytes after = landed(2);
             // Three changes in one block exceed the limit of two, so the allowance of 1 does not
             // excuse them.
             after[offset + 10] ^= 1;
             after[offset + 20] ^= 1;
             after[offset + 30] ^= 1;
             return after;
         }(),
         1, true, 0, 0, 1},
    };
    for (const auto &c : cases) {
        // judge_delivery lowers its argument through a reference, so each case works on a copy.
        size_t allowance = c.allowance;
        const delivery_outcome outcome = judge_delivery(before, c.after, offset, data, allowance);
        EXPECT_EQ(outcome.blocks, 3u) << c.what;
        EXPECT_EQ(!outcome.wrong.empty(), c.wrong) << c.what << ": " << outcome.wrong;
        // For a wrong case the landed, changed and allowance_left columns are not compared.
        if (c.wrong) continue;
        EXPECT_EQ(outcome.landed, c.landed) << c.what;
        EXPECT_EQ(outcome.changed.size(), c.changed) << c.what;
        EXPECT_EQ(allowance, c.allowance_left) << c.what;
    }
}

TEST(FirstChangeOutside, IgnoresTheRangesOnly) {
    const bytes before = filled(100, 3);
    bytes after = before;
    after[10] ^= 1;
    after[50] ^= 1;
    EXPECT_EQ(first_change_outside(before, after, {{0, 20}}), 50);
    // The range {50, 1} covers exactly offset 50, which pins the end of a range as exclusive.
    EXPECT_EQ(first_change_outside(before, after, {{0, 20}, {50, 1}}), -1);
    // With no ranges the whole memory is compared, and the lower of the two changes is reported.
    EXPECT_EQ(first_change_outside(before, after, {}), 10);
    EXPECT_EQ(first_change_outside(before, before, {}), -1);
}

TEST(MentionsAddress, WholeHexadecimalNumbersInAnyCase) {
    const struct {
        const char *text;
        bool named;
    } cases[] = {
        {"Verify failed at 0x80012345.\n", true},
        {"first difference: 80012345\n", true},
        {"at 0x80abcdef", false}, // another number
        {"AT 0X80012345", true},
        {"0x00012345", false},  // KUSEG is another address
        {"0x180012345", false}, // a longer number
        {"0x800123456", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mentions_address(c.text, 0x80012345), c.named) << c.text;
    // An address shorter than eight digits must be found both padded with zeros and bare at the
    // end of the text.
    EXPECT_TRUE(mentions_address("at 0x00012345", 0x12345));
    EXPECT_TRUE(mentions_address("at 12345", 0x12345));
}

} // namespace
