// The terminal's progress line: how far, how fast, how long is left, within the width.
#include <gtest/gtest.h>

#include "run/terminal_progress.h"

using namespace ferrule;

namespace {

TEST(ProgressLine, ShowsPercentRateAndTimeLeft) {
    const struct {
        const char *purpose;
        uint32_t remaining, total;
        double seconds;
        const char *line;
    } cases[] = {
        // Nothing acknowledged yet: no rate to tell.
        {nullptr, 5000, 5000, 0.0, "5000 bytes remaining...   0%  -- B/s  -:-- left"},
        {nullptr, 5000, 5000, 0.5, "5000 bytes remaining...   0%  -- B/s  -:-- left"},
        {"Verifying", 904, 5000, 1.0,
         "Verifying: 904 bytes remaining...  81%  4.0 KiB/s  0:01 left"},
        // The percentage is rounded down: 1023 of 1024 is not done.
        {nullptr, 1, 1024, 1.0, "1 bytes remaining...  99%  1023 B/s  0:01 left"},
        // A unit changes where the rounded figure would reach the next one.
        {nullptr, 1, 2048, 2.0, "1 bytes remaining...  99%  1.0 KiB/s  0:01 left"},
        {nullptr, 1000, 2000, 2.0, "1000 bytes remaining...  50%  500 B/s  0:02 left"},
        // 1.5 MiB/s, with 3 MiB to go.
        {nullptr, 3145728, 4718592, 1.0, "3145728 bytes remaining...  33%  1.50 MiB/s  0:02 left"},
        // An hour and more: H:MM:SS.
        {nullptr, 3725, 4725, 1000.0, "3725 bytes remaining...  21%  1 B/s  1:02:05 left"},
        {nullptr, 2147483647, 2147483648u, 1.0,
         "2147483647 bytes remaining...   0%  1 B/s  596523:14:07 left"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(progress_line(c.purpose, c.remaining, c.total, c.seconds), c.line);
}

// What ends a transfer into a pipe: the whole count and the time, to a hundredth.
TEST(ProgressLine, ClosingLineSaysBytesAndTime) {
    const struct {
        uint32_t total;
        double seconds;
        const char *line;
    } cases[] = {
        {5000, 0.054, "5000 bytes moved in 0.05 s"},
        {1, 0.0, "1 bytes moved in 0.00 s"},
        {4294967295u, 3725.5, "4294967295 bytes moved in 3725.50 s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(closing_line(c.total, c.seconds), c.line);
}

TEST(ProgressLine, IsCutToTheTerminalsWidth) {
    const struct {
        const char *line;
        size_t columns;
        const char *cut;
    } cases[] = {
        {"904 bytes remaining...  81%  4.0 KiB/s  0:01 left", 20, "904 bytes remaining."},
        {"904 bytes remaining...  81%  4.0 KiB/s  0:01 left", 48,
         "904 bytes remaining...  81%  4.0 KiB/s  0:01 lef"},
        // Room enough, or a width the terminal could not tell: whole.
        {"904 bytes remaining...  81%  4.0 KiB/s  0:01 left", 49,
         "904 bytes remaining...  81%  4.0 KiB/s  0:01 left"},
        {"904 bytes remaining...  81%  4.0 KiB/s  0:01 left", 200,
         "904 bytes remaining...  81%  4.0 KiB/s  0:01 left"},
        {"904 bytes remaining...  81%  4.0 KiB/s  0:01 left", 0,
         "904 bytes remaining...  81%  4.0 KiB/s  0:01 left"},
        {"", 1, ""},
        {"Verifying: 1 bytes remaining...", 1, "V"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cut_to_width(c.line, c.columns), c.cut) << c.columns;
}

} // namespace
