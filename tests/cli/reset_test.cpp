// A console that does not answer the reset: the run gives up after one read timeout, not
// two. A frame that fails fast (refused) is still sent again: CommandLine.ResetIsTriedTwice.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/both_transports.h"
#include "support/host_dir.h"

namespace {

class ResetThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(ResetThrough);

constexpr int TIMEOUT_MS = 300;
// The chip's latency timer: each empty read stands for this much silence.
constexpr int LATENCY_MS = 16;
const std::string RESET_FRAME = "5200000000000000009b";

// The frame goes once, and the reads after it stop once they have counted one timeout
// of silence: a second try would have doubled them.
TEST_P(ResetThrough, ASilentConsoleCostsOneTimeout) {
    console_dir console;
    console.scenario("silent_after 0\n");
    const auto run = run_via({"-r", "--timeout", std::to_string(TIMEOUT_MS)}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n\nUSB error.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{RESET_FRAME});
    const auto reads = call_sizes(parse_wire_log(console.read_text("wire.log")), "read");
    EXPECT_LE(reads.size(), static_cast<size_t>(TIMEOUT_MS / LATENCY_MS + 1));
}

// A console whose monitor takes a while to come back from a reset: the default wait of a
// second outlasts 900 ms, a wait cut to nothing meets a console that is not back (its
// frame lost, "USB error." on the first frame after the reset), and a longer wait than
// the default is kept. The -d run is the one the manual's loop for finding the shortest
// wait makes.
TEST_P(ResetThrough, TheWaitAfterTheResetIsTheOneAsked) {
    const struct {
        std::vector<std::string> wait;
        int restart_ms;
        bool back;
    } cases[] = {{{}, 900, true},
                 {{"--reset-wait", "0"}, 5000, false},
                 {{"--reset-wait", "1500"}, 1200, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wait.empty() ? "default" : c.wait[1]);
        console_dir console;
        host_dir host;
        console.scenario("restart_ms " + std::to_string(c.restart_ms) + "\n");
        std::vector<std::string> args = {"-r", "-d", "-s", "16", "-f", host.file("out.bin")};
        args.insert(args.end(), {"--timeout", std::to_string(TIMEOUT_MS)});
        args.insert(args.end(), c.wait.begin(), c.wait.end());
        const auto run = run_via(args, console);
        EXPECT_EQ(run.status, c.back ? 0 : 1);
        EXPECT_EQ(run.out.find("\nUSB error.\n") == std::string::npos, c.back) << run.out;
        const std::string events = console.read_text("events.log");
        EXPECT_EQ(events.find("\nlost ") == std::string::npos, c.back) << events;
        EXPECT_EQ(events.find("frame D ") != std::string::npos, c.back) << events;
    }
}

// On the emulated adapter's clock of hardware time: the whole run, open to close, lasts
// about one timeout of silence.
TEST(Reset, ASilentConsoleCostsOneTimeoutOfHardwareTime) {
    console_dir console;
    console.scenario("silent_after 0\n", false);
    run_options options;
    options.through_usb = true;
    options.environment = {"VCONSOLE_TIMING=hardware"};
    const auto run = run_ferrule({"-r", "--timeout", std::to_string(TIMEOUT_MS)}, console, options);
    EXPECT_EQ(run.status, 1);
    // The runner's line, after everything ferrule said.
    const auto at = run.err.find("modeled time on hardware: ");
    ASSERT_NE(at, std::string::npos) << run.err;
    double seconds = 0;
    ASSERT_EQ(sscanf(run.err.c_str() + at, "modeled time on hardware: %lf s", &seconds), 1);
    // Two tries would each have waited the timeout.
    EXPECT_LT(seconds, 1.5 * TIMEOUT_MS / 1000.0);
}

} // namespace
