#pragma once
// Checks of what a run leaves behind, worked out from what it was asked to do and never
// from how ferrule goes about it: files on the host, console memory, what was printed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "soak/report.h"

using bytes = std::vector<uint8_t>;

// Collects a run's violations into its report.
struct checker {
    seed_report &report;
    void expect(bool ok, const std::string &what) {
        if (!ok) report.violations.push_back(what);
    }
};

// Every file below a directory with its bytes, and every directory as "name/".
using snapshot = std::map<std::string, bytes>;
snapshot take_snapshot(const std::string &root);
// " name(size) ..." for a report.
std::string names(const snapshot &files);

// What a delivery of blocks into console memory left there. The console keeps a block
// once it has acknowledged it, so the blocks that landed are the leading ones, each
// whole; the rest hold what was there before.
struct delivery_outcome {
    size_t blocks = 0; // blocks in the delivery
    size_t landed = 0; // of them, those the console holds
    // Offsets into the delivery of bytes that differ from what was sent in blocks that
    // landed: damage the CRC-8 could not see (at most two bytes a block, each block
    // taking one of the allowance).
    std::vector<size_t> changed;
    std::string wrong; // what no acknowledgement explains; empty when all is explained
};

// `data` sent to `offset` of `after`, which held `before`; `crc_blind` is how many blocks
// may have landed changed unseen, and is lowered by those that did.
delivery_outcome judge_delivery(const bytes &before, const bytes &after, size_t offset,
                                const bytes &data, size_t &crc_blind);

// The first offset outside every [offset, offset + size) range where `after` differs from
// `before`, or -1 when there is none.
long first_change_outside(const bytes &before, const bytes &after,
                          std::vector<std::pair<size_t, size_t>> ranges);

// Whether `text` names `address` in hexadecimal, in any case, with or without leading
// zeros.
bool mentions_address(const std::string &text, uint32_t address);

std::string hex32(uint32_t value);
