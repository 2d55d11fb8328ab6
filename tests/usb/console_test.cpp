// The TTY console and a PCDRV request through the real libftdi1 and libusb: the console's
// text arrives in bulk packets between the chip's empty latency-timer packets.
#include <gtest/gtest.h>

#include <sstream>

#include "usb/usb_test_util.h"

namespace {

// The `reply=` field of each line of the console's request log.
std::vector<std::string> replies(const console_dir &console) {
    std::vector<std::string> all;
    std::istringstream lines(console.read_text("pcdrv.log"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find(" reply=");
        all.push_back(
            at == std::string::npos ? "" : line.substr(at + 7, line.find(' ', at + 7) - at - 7));
    }
    return all;
}

TEST(UsbConsole, FileRequestsAreServedUntilTheRunIsStopped) {
    console_dir console;
    host_dir served;
    console.scenario("program program.txt\nprogram_starts open\n");
    const std::string program = "text \"boot\\n\"\n"
                                "request C 0 8\n"
                                "data \"log.txt\\0\"\n"
                                "request W 2 15\n"
                                "data \"hello over usb\\n\"\n"
                                "request c 2 0\n"
                                "text \"done\\n\"\n";
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.stop_when_output_has = "done\n";
    const auto run = run_usb({"-c", "-p", served.path}, console, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, banner() + "boot\ndone\n");
    EXPECT_EQ(run.err, "");
    // The runner passed SIGTERM on and gives back what ferrule ended with.
    EXPECT_EQ(run.status, 128 + 15);
    EXPECT_EQ(replies(console), (std::vector<std::string>{"00000002", "0000000f", "00000000"}));
    const auto written = read_file(served.file("log.txt"));
    EXPECT_EQ(std::string(written.begin(), written.end()), "hello over usb\n");
}

} // namespace
