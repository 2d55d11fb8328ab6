// What -u, -w and -e refuse to read, and what they say: not a regular file, unreadable,
// too large to send. Nothing reaches the console.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_test_util.h"

namespace {

// Runs the ferrule binary on input files it has to turn down and checks three things per case: the
// exit status, the message in its output, and that no frame was sent. Each case gets its own
// console_dir, so frames counted for one run cannot come from another. The tests differ in how the
// path fails: by its file type, by an error on reaching or opening it, or by its size.
TEST(InputFile, OnlyARegularFileIsRead) {
    host_dir host;
    std::filesystem::create_directory(host.file("dir"));
    ASSERT_EQ(mkfifo(host.file("pipe").c_str(), 0600), 0);
    const struct {
        const char *action;
        std::string path;
        const char *kind;
    } cases[] = {
        {"-u", host.file("dir"), "directory"},
        // Nobody writes to it: reading it must not wait for a writer.
        {"-w", host.file("pipe"), "FIFO"},
        {"-e", "/dev/null", "character device"},
    };
    for (const auto &c : cases) {
        console_dir console;
        run_options options;
        // Bounds a run that blocks on the FIFO, so that it shows up as timed_out below instead of
        // hanging the test.
        options.timeout = std::chrono::milliseconds(10000);
        const auto run = run_ferrule({c.action, "-f", c.path}, console, options);
        EXPECT_FALSE(run.timed_out) << c.path;
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_NE(run.out.find("File '" + c.path + "' is not a regular file (" + c.kind + ")\n"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(frames_sent(console).empty()) << c.path;
    }
    // The refused FIFO must still be there as a FIFO, neither removed nor replaced by a regular
    // file.
    struct stat info {};
    ASSERT_EQ(lstat(host.file("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(InputFile, UnreadableFileSaysWhy) {
    host_dir host;
    // The link's target is its own name, resolved in its own directory, so following it never ends
    // and fails with ELOOP.
    ASSERT_EQ(symlink("loop", host.file("loop").c_str()), 0);
    write_file(host.file("secret.bin"), {1, 2, 3});
    ASSERT_EQ(chmod(host.file("secret.bin").c_str(), 0), 0);
    const struct {
        std::string path;
        std::string message;
        bool needs_permission_checks;
        int status;
    } cases[] = {
        // A name that leads nowhere is a slip on the command line.
        {host.file("missing.bin"), "File '" + host.file("missing.bin") + "' not found !\n", false,
         2},
        {host.file("loop"),
         "Unable to read '" + host.file("loop") + "': Too many levels of symbolic links\n", false,
         1},
        // Root reads it all the same.
        {host.file("secret.bin"),
         "Unable to read '" + host.file("secret.bin") + "': Permission denied\n", true, 1},
    };
    for (const auto &c : cases) {
        // Permission checks go by the effective user; the other cases still run as root.
        if (c.needs_permission_checks && geteuid() == 0) continue;
        console_dir console;
        const auto run = run_ferrule({"-u", "-f", c.path}, console);
        EXPECT_EQ(run.status, c.status) << c.path;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_TRUE(frames_sent(console).empty()) << c.path;
    }
}

// Names in messages are escaped: a terminal never takes a user's bytes as its controls.
TEST(InputFile, NamesAreEchoedEscaped) {
    host_dir host;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-u", "-f", host.file("a\x1b[2Jb")},
         "File '" + host.file("a\\x1B[2Jb") + "' not found !\n"},
        {{"-e", "-f", host.file("x\ty.exe"), "--exe", "out.exe"},
         "File '" + host.file("x\\x09y.exe") + "' not found !\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

TEST(InputFile, FileOf2GiBOrMoreIsRefusedWithItsTrueSize) {
    // The first size is one byte past the 2147483647 limit and would turn negative in a signed
    // 32-bit integer. The second is 2^32 + 1, which cut to 32 bits would pass for 1 byte.
    const long long sizes[] = {2147483648LL, 4294967296LL + 1};
    for (const long long size : sizes) {
        console_dir console;
        host_dir host;
        const std::string big = host.file("big.bin");
        // truncate only resizes an existing file, so an empty one is made first.
        write_file(big, {});
        // Sparse: no disk space is taken.
        ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(size)), 0);
        const auto run = run_ferrule({"-u", "-f", big}, console);
        EXPECT_EQ(run.status, 1) << size;
        EXPECT_NE(run.out.find("File '" + big + "' is too large: " + std::to_string(size) +
                               " bytes, at most 2147483647 can be sent\n"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(frames_sent(console).empty()) << size;
    }
}

} // namespace
