// The fault soak over every session through the shipped binary: each seed's run must
// leave behind what its faults allow (see soak.h). ferrule_soak and scripts/soak.sh run
// the same seeds, and as many more as asked.
#include <gtest/gtest.h>
#include <iostream>

#include "soak/soak.h"

namespace {

soak_tally soak(const std::string &session, uint64_t seeds) {
    soak_tally tally;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        const seed_report report = soak_seed(session, seed);
        tally.add(report);
        if (!report.violations.empty()) ADD_FAILURE() << describe(report);
    }
    std::cout << session << ": " << format_tally(tally) << "\n";
    EXPECT_EQ(tally.violations, 0u);
    // A schedule that never lets a run fail, or never lets one succeed, proves nothing.
    EXPECT_GT(tally.faults, 0u);
    EXPECT_GT(tally.successes, 0u);
    EXPECT_GT(tally.failures, 0u);
    return tally;
}

TEST(Soak, Reset) {
    soak("reset", 20);
}
TEST(Soak, ResetUpload) {
    soak("reset-upload", 12);
}
// The console also keeps blocks changed unseen by the CRC-8 here, and the runs that met
// such a block are told apart from the violations.
TEST(Soak, Upload) {
    EXPECT_GT(soak("upload", 30).known_limits, 0u);
}
TEST(Soak, Download) {
    soak("download", 30);
}
TEST(Soak, Execute) {
    soak("execute", 25);
}
TEST(Soak, Flash) {
    soak("flash", 25);
}
TEST(Soak, Vram) {
    soak("vram", 25);
}
// With --verify, a block changed unseen by the CRC-8 must fail the run, naming the first
// differing address (outcome checks); it is never a known limit there.
TEST(Soak, UploadVerify) {
    EXPECT_EQ(soak("upload-verify", 30).known_limits, 0u);
}
TEST(Soak, ExecuteVerify) {
    soak("execute-verify", 20);
}
TEST(Soak, FlashVerify) {
    soak("flash-verify", 20);
}
TEST(Soak, Pcdrv) {
    soak("pcdrv", 40);
}

} // namespace
