// Adapter faults made at the USB level, so that the messages are the real libftdi1's own,
// where only this transport has them; and a console that answers too late.
#include <gtest/gtest.h>

#include <cstdlib>

#include "usb/usb_test_util.h"

namespace {

// A failure code that no USB fault makes libftdi1's open return comes out as a refused
// claim. The failures both transports share are in tests/cli/adapter_failure_test.cpp.
TEST(UsbFault, OpenFailureOfNoUsbKindIsARefusedClaim) {
    console_dir console;
    console.scenario("open_fails 2 -2\n");
    const auto run = run_usb({"-r"}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
    EXPECT_EQ(run.err, "Unable to open USB device: -5 (unable to claim usb device. "
                       "Make sure the default FTDI driver is not in use)\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(frames_sent(console).size(), 1u);
}

// Failed bulk transfers, and a read that never finishes until libusb's timeout cancels
// it, end the upload before any data reaches the console.
TEST(UsbFault, FailedTransfersEndInUsbError) {
    const char *scenarios[] = {"write_fails 1\n", "read_fails 1\n", "read_fails 1 -9\n",
                               "read_fails 1 -7\n"};
    for (const char *scenario : scenarios) {
        console_dir console;
        host_dir host;
        write_file(host.file("in.bin"), test_pattern(100));
        console.scenario(scenario);
        const auto run = run_usb({"-u", "-f", host.file("in.bin")}, console);
        EXPECT_EQ(run.out, banner() + "Uploading 100 bytes to 0x80010000...\n\nUSB error.\n")
            << scenario;
        EXPECT_EQ(run.err, "") << scenario;
        EXPECT_EQ(run.status, 1) << scenario;
        EXPECT_FALSE(console.exists("ram.bin")) << scenario;
    }
}

// --timeout bounds a read the device never ends, inside the USB library too: the run
// fails on it rather than waiting out the library's own five seconds, by which time
// --max-time would have stopped it.
TEST(UsbFault, AReadThatNeverEndsIsCancelledAtTheTimeout) {
    console_dir console;
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(100));
    console.scenario("read_fails 1 -7\n");
    const auto run =
        run_usb({"-u", "-f", host.file("in.bin"), "--timeout", "200", "--max-time", "4"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 100 bytes to 0x80010000...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
}

// Sets an environment variable for the runs made while it lives.
class scoped_env {
  public:
    scoped_env(const char *name, const char *value) : name_(name) { setenv(name, value, 1); }
    ~scoped_env() { unsetenv(name_); }
    scoped_env(const scoped_env &) = delete;
    scoped_env &operator=(const scoped_env &) = delete;

  private:
    const char *name_;
};

// The console's answer to the upload frame comes a second late, long after the chip's
// 16 ms latency timer has sent the host an empty packet: the host waits for it, unless
// told to give up sooner; then nothing of the payload follows the frame.
TEST(UsbFault, LateAnswerIsWaitedForWithinTheTimeout) {
    const scoped_env delay("VCONSOLE_USB_ANSWER_DELAY_MS", "1000");
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(5000, 2));
    {
        console_dir console;
        const auto run = run_usb({"-u", "-f", host.file("in.bin")}, console);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(console.exists("ram.bin"));
    }
    console_dir console;
    const auto run = run_usb({"-u", "-f", host.file("in.bin"), "--timeout", "200"}, console);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, banner() + "Uploading 5000 bytes to 0x80010000...\n\nUSB error.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    // The frame arrived and was taken; nothing of the payload followed it.
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"558001000000001388"
                                                             "94"});
    EXPECT_FALSE(console.exists("ram.bin"));
}

} // namespace
