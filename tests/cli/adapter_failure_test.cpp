// An adapter that is absent, or fails to open or close around the reset: through both
// transports the run ends with libftdi1's text (the real one behind the emulated
// FT232R) on standard error and status 1.
#include <gtest/gtest.h>

#include "cli/both_transports.h"

namespace {

class AdapterFailuresThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(AdapterFailuresThrough);

TEST_P(AdapterFailuresThrough, AbsentAdapterFailsWithLibftdiText) {
    host_dir host;
    write_file(host.file("in.bin"), {1, 2, 3});
    for (const auto &args :
         {std::vector<std::string>{"-r"}, {"-u", "-f", host.file("in.bin")}, {"-c"}}) {
        SCOPED_TRACE(args[0]);
        console_dir console;
        console.scenario("adapter absent\n");
        const auto run = run_via(args, console);
        EXPECT_EQ(run.out, banner());
        EXPECT_EQ(run.err, "Unable to open USB device: -3 (device not found)\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(console.exists("events.log"));
    }
}

// Each scripted open or close failure is what a real adapter would do: an unplugged
// device, a device node that will not open, a claim refused, a reset or baud rate
// request that stalls, a refused driver detach.
TEST_P(AdapterFailuresThrough, OpenAndCloseFailuresAroundTheResetExitWithOne) {
    const struct {
        const char *scenario;
        std::string err;
    } cases[] = {
        {"open_fails 2\n", "Unable to open USB device: -3 (device not found)\n"},
        {"open_fails 2 -4\n", "Unable to open USB device: -4 (libusb_open() failed)\n"},
        {"open_fails 2 -5\n", "Unable to open USB device: -5 (unable to claim usb device. "
                              "Make sure the default FTDI driver is not in use)\n"},
        {"open_fails 2 -6\n", "Unable to open USB device: -6 (ftdi_usb_reset failed)\n"},
        {"open_fails 2 -7\n", "Unable to open USB device: -7 (set baudrate failed)\n"},
        {"open_fails 2 -8\n",
         "Unable to open USB device: -8 (inappropriate permissions on device!)\n" +
             no_permission_text()},
        // ftdi_usb_close returns -1 for a failed release without a text of its own.
        {"close_fails 1\n", "Unable to close USB device: -1 (all fine)\n"},
        {"close_fails 2\n", "Unable to close USB device: -1 (all fine)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        console_dir console;
        console.scenario(c.scenario);
        const auto run = run_via({"-r"}, console);
        EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(frames_sent(console).size(), 1u);
    }
}

// Not allowed to open the adapter: libftdi1's -8 (the kernel's driver may not be
// detached), or its -4 on an adapter whose strings libusb could not read either when it
// was listed. The reason, then what to do about it; a -4 on the reopen after a reset,
// of an adapter that listed well, is left as it is (above).
TEST_P(AdapterFailuresThrough, NoPermissionSaysWhatToDo) {
    const struct {
        const char *scenario;
        std::string err;
        bool usb; // behind the emulated adapter too
    } cases[] = {
        {"open_fails 1 -8\n", "-8 (inappropriate permissions on device!)", true},
        // The emulated adapter makes a device not ours to open by taking its node away,
        // which libusb takes for an unplugged device once it fails to open it for the
        // list: the open then finds none (-3). On hardware libusb is refused access and
        // keeps the device, as the stand-in has it.
        {"open_fails 1 -4\n", "-4 (libusb_open() failed)", false},
    };
    for (const auto &c : cases) {
        if (GetParam().usb && !c.usb) continue;
        SCOPED_TRACE(c.scenario);
        console_dir console;
        console.scenario(c.scenario);
        const auto run = run_via({"-r"}, console);
        EXPECT_EQ(run.out, banner());
        EXPECT_EQ(run.err, "Unable to open USB device: " + c.err + "\n" + no_permission_text());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(frames_sent(console).empty());
    }
}

// "ferrule -r > log 2>&1": one pipe takes both streams, and each message lands in the
// order it was said, although standard output into a pipe is held in a buffer.
TEST_P(AdapterFailuresThrough, OneLogForBothStreamsKeepsTheOrder) {
    const struct {
        const char *scenario;
        std::string out;
    } cases[] = {
        {"adapter absent\n", banner() + "Unable to open USB device: -3 (device not found)\n"},
        {"close_fails 1\n",
         banner() + "Resetting the PS1...\nUnable to close USB device: -1 (all fine)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        console_dir console;
        console.scenario(c.scenario);
        run_options shared;
        shared.error_into_output = true;
        const auto run = run_via({"-r"}, console, shared);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 1);
    }
}

} // namespace
