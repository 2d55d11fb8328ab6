// What a transfer prints when it fails after part of it went through: the messages up to
// the failure, "\nUSB error." or the adapter's failure, status 1, and what the console
// and the host keep.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

TEST(FailedAction, PrintsUpToTheFailureAndExitsWithOne) {
    const std::vector<uint8_t> exe = make_psexe(0x80010000, 512, 512);
    const std::vector<uint8_t> data = test_pattern(300);
    const struct {
        const char *what;
        std::vector<std::string> args; // "IN" stands for the input file
        const std::vector<uint8_t> &input;
        const char *scenario;
        std::string out, err;
        const char *not_written; // a console state file the failure must not leave
    } cases[] = {
        {"the execute command refused after the body",
         {"-e", "-f", "IN"},
         exe,
         "refuse_frame 2\n",
         "Uploading 512 bytes to 0x80010000...\n" + progress_lines(512) +
             "\nExecuting...\n\nUSB error.\n",
         "",
         "exec_header.bin"},
        {"the flash command refused after the image",
         {"-w", "-f", "IN"},
         data,
         "refuse_frame 2\n",
         "Uploading 300 bytes to 0x80010000...\n" + progress_lines(300) +
             "Flashing Action Replay...\n\nUSB error.\n",
         "",
         "flash.bin"},
        {"the upload refused after the reset",
         {"-r", "-u", "-f", "IN"},
         data,
         "refuse_frame 2\n",
         "Resetting the PS1...\nUploading 300 bytes to 0x80010000...\n\nUSB error.\n",
         "",
         nullptr},
        {"the close failing after the upload",
         {"-u", "-f", "IN"},
         data,
         "close_fails 1\n",
         "Uploading 300 bytes to 0x80010000...\n" + progress_lines(300),
         "Unable to close USB device: -1 (all fine)\n",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        host_dir host;
        console.scenario(c.scenario);
        write_file(host.file("in.bin"), c.input);
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("IN"), host.file("in.bin"));
        const run_result run = run_ferrule(args, console);
        EXPECT_EQ(run.out, banner() + c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 1);
        if (c.not_written != nullptr) {
            EXPECT_FALSE(console.exists(c.not_written));
        }
    }
}

// The download went through and its file is in place, whole, when the close then fails.
TEST(FailedAction, DownloadKeepsItsWholeFileWhenTheCloseFails) {
    console_dir console;
    host_dir host;
    console.scenario("close_fails 1\n");
    const run_result run = run_ferrule({"-d", "-f", host.file("out.bin"), "-s", "100"}, console);
    EXPECT_EQ(run.out,
              banner() + "Downloading 100 bytes from 0x80010000...\n" + progress_lines(100));
    EXPECT_EQ(run.err, "Unable to close USB device: -1 (all fine)\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(host.file("out.bin")).size(), 100u);
}

} // namespace
