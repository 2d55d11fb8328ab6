/*
 * Compares what a run left in memory and on disk with what was there before, and searches printed
 * text for an address. Deliveries are judged in blocks of 2048 bytes, each measured against both
 * the bytes sent and the old contents, while a separate scan covers the memory around them.
 * Nothing is kept between calls except the damage allowance, which the caller owns and which
 * judging a delivery lowers.
 */
#include "soak/outcome_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/console_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t BLOCK_SIZE = 2048;
// The most bytes the virtual console's CRC-blind damage changes in a block.
constexpr size_t CRC_BLIND_BYTES = 2;

// Neither range is checked here, so both must lie inside their vectors; judge_delivery makes sure
// of that before its loop.
size_t differing(const bytes &a, size_t a_from, const bytes &b, size_t b_from, size_t size) {
    size_t count = 0;
    for (size_t i = 0; i < size; ++i)
        count += a[a_from + i] != b[b_from + i] ? 1 : 0;
    return count;
}

std::string lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

snapshot take_snapshot(const std::string &root) {
    snapshot files;
    std::error_code ignored;
    // With an error code, a root that cannot be opened gives an empty snapshot instead of an
    // exception.
    for (const auto &entry : fs::recursive_directory_iterator(root, ignored)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory())
            files[name + "/"] = {};
        else
            files[name] = read_file(entry.path().string());
    }
    return files;
}

std::string names(const snapshot &files) {
    std::string all;
    for (const auto &[name, content] : files)
        all += " " + name + "(" + std::to_string(content.size()) + ")";
    return all.empty() ? " (nothing)" : all;
}

delivery_outcome judge_delivery(const bytes &before, const bytes &after, size_t offset,
                                const bytes &data, size_t &crc_blind) {
    delivery_outcome outcome;
    // Rounds up, so 5000 bytes make 3 blocks, the last of 904; empty data makes none and the loop
    // is skipped.
    outcome.blocks = (data.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
    if (offset + data.size() > after.size() || before.size() != after.size()) {
        outcome.wrong = "the delivery does not fit console memory";
        return outcome;
    }
    bool gap = false; // a block before this one did not land
    for (size_t block = 0; block < outcome.blocks; ++block) {
        const size_t from = block * BLOCK_SIZE;
        const size_t size = std::min(BLOCK_SIZE, data.size() - from);
        const size_t from_sent = differing(after, offset + from, data, from, size);
        const size_t from_old = differing(after, offset + from, before, offset + from, size);
        const std::string where = "block " + std::to_string(block + 1) + " of " +
                                  std::to_string(outcome.blocks) + " (offset " +
                                  std::to_string(from) + ")";
        if (from_sent == 0 && from_old == 0) {
            if (!gap) ++outcome.landed; // sent what was there: either way
            continue;
        }
        // Untouched old contents mean the block did not land, so any later block that changed is a
        // violation.
        if (from_old == 0) {
            gap = true;
            continue;
        }
        if (gap) {
            outcome.wrong = where + " changed although an earlier block did not land";
            return outcome;
        }
        // The block differs from the old contents here. It passes if it matches what was sent, or
        // misses by one or two bytes while allowance remains.
        if (from_sent != 0 && (from_sent > CRC_BLIND_BYTES || crc_blind == 0)) {
            outcome.wrong = where + " holds neither what was sent (" + std::to_string(from_sent) +
                            " bytes differ) nor what was there (" + std::to_string(from_old) +
                            " bytes differ)";
            return outcome;
        }
        if (from_sent != 0) {
            --crc_blind;
            for (size_t i = 0; i < size; ++i)
                if (after[offset + from + i] != data[from + i]) outcome.changed.push_back(from + i);
        }
        ++outcome.landed;
    }
    return outcome;
}

long first_change_outside(const bytes &before, const bytes &after,
                          std::vector<std::pair<size_t, size_t>> ranges) {
    if (before.size() != after.size()) return 0;
    // The stretches between the ranges, compared whole first: memory is large.
    std::sort(ranges.begin(), ranges.end());
    size_t from = 0;
    // This empty range at the end, added after the sort, makes the loop compare the tail behind
    // the last real range.
    ranges.emplace_back(after.size(), 0);
    for (const auto &[start, size] : ranges) {
        // The max keeps overlapping ranges from moving backwards: after {0, 20}, a range {10, 5}
        // compares nothing and leaves from at 20.
        const size_t end = std::max(from, std::min(start, after.size()));
        if (std::memcmp(before.data() + from, after.data() + from, end - from) != 0)
            for (size_t i = from; i < end; ++i)
                if (before[i] != after[i]) return static_cast<long>(i);
        from = std::max(from, std::min(start + size, after.size()));
    }
    return -1;
}

bool mentions_address(const std::string &text, uint32_t address) {
    char digits[16];
    snprintf(digits, sizeof digits, "%x", address);
    const std::string haystack = lower(text);
    for (size_t at = haystack.find(digits); at != std::string::npos;
         at = haystack.find(digits, at + 1)) {
        // A whole number: no hexadecimal digit right after it, and before it none but
        // leading zeros ("0x" ends in a letter that is none).
        const size_t end = at + std::string(digits).size();
        if (end < haystack.size() && std::isxdigit(static_cast<unsigned char>(haystack[end])))
            continue;
        // For address 0x12345, "0x00012345" steps back to the x and matches, but "0x80012345"
        // steps back to the 8 and is refused.
        size_t start = at;
        while (start > 0 && haystack[start - 1] == '0')
            --start;
        if (start > 0 && std::isxdigit(static_cast<unsigned char>(haystack[start - 1]))) continue;
        return true;
    }
    return false;
}

std::string hex32(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", value);
    return text;
}
