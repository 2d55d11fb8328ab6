// The emulated FT232R itself through the real libftdi1 and libusb, driven step by step by
// a plain libftdi1 client (ftdi_probe): the latency timer requests, the modeled clock and
// what a patient reader sees of a slow console.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "support/console_dir.h"
#include "usb/runner_run.h"

namespace {

using env_list = std::vector<std::pair<std::string, std::string>>;

const std::string reset_frame = "5200000000000000009b";

// The probe behind the emulated adapter, with `console` at its far end.
runner_result probe(const console_dir &console, const std::vector<std::string> &steps,
                    env_list env = {}) {
    std::vector<std::string> args{FTDI_PROBE};
    args.insert(args.end(), steps.begin(), steps.end());
    env.emplace_back("VCONSOLE_DIR", console.path());
    return run_runner(args, env);
}

const std::string modeled_prefix = "modeled time on hardware: ";

// Whether `line` is the runner's "modeled time on hardware: S.SSS s\n", exactly.
bool is_modeled_line(const std::string &line) {
    if (line.rfind(modeled_prefix, 0) != 0 || line.size() < modeled_prefix.size() + 8) return false;
    const std::string value = line.substr(modeled_prefix.size());
    const auto point = value.find('.');
    if (point == 0 || point == std::string::npos || point + 4 > value.size() ||
        value.substr(point + 4) != " s\n")
        return false;
    for (std::size_t i = 0; i < point + 4; ++i)
        if (i != point && !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
    return true;
}

// The modeled time the runner printed on its last line, in seconds; -1 without the line.
double modeled_seconds(const std::string &err) {
    const auto last = err.rfind(modeled_prefix);
    if (last == std::string::npos || !is_modeled_line(err.substr(last))) return -1;
    return std::stod(err.substr(last + modeled_prefix.size()));
}

// The wire log's open, close and latency lines.
std::string adapter_lines(const console_dir &console) {
    std::istringstream lines(console.read_text("wire.log"));
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind("open", 0) == 0 || line.rfind("close", 0) == 0 ||
            line.rfind("latency", 0) == 0)
            kept += line + "\n";
    return kept;
}

// libftdi1's checks and texts, the chip's stalled request as libftdi1 reports it, and a
// latency that holds across the close and the reopen.
TEST(UsbChip, LatencyRequestsAreLoggedAfterEachOpenAndOutliveTheReopen) {
    console_dir console;
    console.scenario("latency_fails 2\n");
    const auto run = probe(console, {"open", "latency", "1", "close", "open", "get_latency",
                                     "latency", "0", "latency", "1", "get_latency", "close"});
    EXPECT_EQ(run.out, "open 0\n"
                       "latency 0 all fine\n"
                       "close 0\n"
                       "open 0\n"
                       "get_latency 0 1\n"
                       "latency -1 latency out of range. Only valid for 1-255\n"
                       "latency -2 unable to set latency timer\n"
                       "get_latency 0 1\n"
                       "close 0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // libftdi1 sends nothing for 0.
    EXPECT_EQ(adapter_lines(console),
              "open 0\nlatency 1 0\nclose 0\nopen 0\nlatency 1 -2\nclose 0\n");
}

TEST(UsbChip, ModeledTimeIsPrintedOnlyOnTheModeledClock) {
    const struct {
        env_list env;
        bool modeled;
        std::string warning;
    } cases[] = {
        {{}, false, ""},
        {{{"VCONSOLE_TIMING", "real"}}, false, ""},
        {{{"VCONSOLE_TIMING", "hardware"}}, true, ""},
        {{{"VCONSOLE_TIMING", "fast"}},
         false,
         "vconsole-usb-run: VCONSOLE_TIMING=fast is not hardware or real, ignored\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.empty() ? "unset" : c.env[0].second);
        console_dir console;
        const auto run =
            probe(console, {"open", "write", reset_frame, "read", "1", "close"}, c.env);
        EXPECT_EQ(run.out, "open 0\nwrite 10\nread 1 47\nclose 0\n");
        EXPECT_EQ(run.status, 0);
        if (c.modeled) {
            EXPECT_TRUE(is_modeled_line(run.err)) << run.err;
            EXPECT_GT(modeled_seconds(run.err), 0);
        } else {
            EXPECT_EQ(run.err, c.warning);
        }
    }
}

// On the modeled clock a slow console costs no waiting, yet the reader that counts its
// empty reads sees as many latency periods as the console's delay holds, and the modeled
// time shows the delay. The runner's variable wins over the scenario's key.
TEST(UsbChip, EmptyReadsAddUpToASlowConsolesSilence) {
    const struct {
        const char *scenario;
        const char *variable; // VCONSOLE_USB_ANSWER_DELAY_MS, if set
        int delay_ms;
    } cases[] = {
        {"answer_delay_ms 50\n", nullptr, 50},
        {"answer_delay_ms 500\n", nullptr, 500},
        {"answer_delay_ms 2000\n", nullptr, 2000},
        {"answer_delay_ms 50\n", "500", 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.variable ? c.variable : ""));
        console_dir console;
        console.scenario(c.scenario);
        env_list env{{"VCONSOLE_TIMING", "hardware"}};
        if (c.variable != nullptr) env.emplace_back("VCONSOLE_USB_ANSWER_DELAY_MS", c.variable);
        const auto run =
            probe(console, {"open", "write", reset_frame, "gather", "1", "close"}, env);
        EXPECT_EQ(run.status, 0);
        std::istringstream out(run.out);
        std::string open, opened, write, written, gather, result, answer, close;
        long empty = -1;
        out >> open >> opened >> write >> written >> gather >> result >> answer >> empty;
        EXPECT_EQ(result + " " + answer, "ok 47") << run.out;
        EXPECT_LE(std::labs(empty * 16 - c.delay_ms), 16L) << run.out;
        const double modeled = modeled_seconds(run.err);
        EXPECT_GE(modeled, c.delay_ms / 1000.0) << run.err;
        // The open's and the close's few control transfers cost a few milliseconds more.
        EXPECT_LE(modeled, (c.delay_ms + 16 + 5) / 1000.0) << run.err;
    }
}

// A part-filled packet waits for the latency timer the host set, counting from the
// chip's last packet (here the empty one the first read brought): the whole exchange
// costs exactly the difference in latency more. libftdi1's read waits for the packet,
// and gets all ten bytes at once.
TEST(UsbChip, PartFilledPacketsWaitForTheLatencyTheHostSet) {
    const std::string download8 = "448001000000000008"
                                  "bf"; // 'D' 0x80010000, 8 bytes
    double seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const char *latency = i == 0 ? "16" : "100";
        console_dir console;
        const auto run = probe(
            console,
            {"open", "latency", latency, "read", "1", "write", download8, "gather", "10", "close"},
            {{"VCONSOLE_TIMING", "hardware"}});
        EXPECT_EQ(run.out, "open 0\nlatency 0 all fine\nread 0 \nwrite 10\n"
                           "gather ok 470000000000000000dd 0\nclose 0\n");
        seconds[i] = modeled_seconds(run.err);
    }
    EXPECT_NEAR(seconds[1] - seconds[0], 0.084, 1e-9);
}

} // namespace

namespace {

// ferrule takes the first adapter libftdi1 lists, and says so: the one libftdi1's own
// open would take. Here that is the first the scenario plugs in, with nothing behind it;
// the real libftdi1 finds it there too.
TEST(UsbChip, LibftdisOwnOpenTakesTheFirstAdapterListed) {
    console_dir console;
    console.scenario("adapters VC000001 VC000002\nconsole_behind VC000002\n");
    const auto run = probe(console, {"open", "write", reset_frame, "read", "1", "close"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "open 0\nwrite 10\nread 0 \nclose 0\n");
    const std::string log = console.read_text("wire.log");
    EXPECT_EQ(log.rfind("other 2:3 open 0\nother 2:3 write 10 10 " + reset_frame + "\n", 0), 0u)
        << log;
    EXPECT_EQ(log.find("\nopen"), std::string::npos) << log;
}

} // namespace
