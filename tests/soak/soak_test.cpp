// The fault soak over every kind of session through the shipped binary: each seed's
// run must keep the invariants its fault schedule calls for (see soak.h). The
// ferrule_soak executable runs the same seeds, and as many more as asked.
#include <gtest/gtest.h>
#include <iostream>

#include "soak/soak.h"

namespace {

void soak(session_kind kind, uint64_t seeds) {
    soak_tally tally;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        const seed_report report = soak_seed(kind, seed);
        tally.add(report);
        if (!report.violations.empty()) ADD_FAILURE() << describe(report);
    }
    std::cout << kind_name(kind) << ": " << format_tally(tally) << "\n";
    EXPECT_EQ(tally.violations, 0u);
    // A schedule that never lets a run fail, or never lets one succeed, proves nothing.
    EXPECT_GT(tally.faults, 0u);
    EXPECT_GT(tally.successes, 0u);
    EXPECT_GT(tally.failures, 0u);
}

TEST(Soak, Reset) {
    soak(session_kind::reset, 30);
}
TEST(Soak, Upload) {
    soak(session_kind::upload, 50);
}
TEST(Soak, Download) {
    soak(session_kind::download, 50);
}
TEST(Soak, Execute) {
    soak(session_kind::execute, 40);
}
TEST(Soak, Flash) {
    soak(session_kind::flash, 40);
}
TEST(Soak, Vram) {
    soak(session_kind::vram, 40);
}
TEST(Soak, Pcdrv) {
    soak(session_kind::pcdrv, 50);
}

} // namespace
