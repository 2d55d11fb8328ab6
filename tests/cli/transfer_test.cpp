// Upload, download, execute and flash, through the shipped binary; the console's
// memory, flash and the wire are checked afterwards.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

constexpr uint32_t RAM_OFFSET = 0x10000; // 0x80010000, the default address

TEST(Transfer, UploadThenDownloadGivesBackIdenticalBytes) {
    console_dir console;
    host_dir host;
    const auto payload = test_pattern(3 * 2048 + 77);
    write_file(host.file("in.bin"), payload);

    auto run = run_ferrule({"-u", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 6221 bytes to 0x80010000...\n" + progress_lines(6221));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(console.read("ram.bin"), RAM_OFFSET, payload.size()), payload);

    run = run_ferrule({"-d", "-f", host.file("out.bin"), "-s", "6221"}, console);
    EXPECT_EQ(run.out,
              banner() + "Downloading 6221 bytes from 0x80010000...\n" + progress_lines(6221));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(host.file("out.bin")), payload);
}

TEST(Transfer, EmptyUploadMovesNothingAfterTheAcceptByte) {
    console_dir console;
    host_dir host;
    write_file(host.file("empty.bin"), {});
    auto run = run_ferrule({"-u", "-f", host.file("empty.bin")}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 0 bytes to 0x80010000...\n");
    EXPECT_EQ(run.status, 0);
    auto calls = parse_wire_log(console.read_text("wire.log"));
    EXPECT_EQ(call_sizes(calls, "write"), std::vector<int>{10});
    EXPECT_EQ(call_sizes(calls, "read"), std::vector<int>{1});
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"558001000000000000"
                                                             "63"});
}

TEST(Transfer, ExecuteUploadsBodyThenHandsOverTheHeader) {
    console_dir console;
    host_dir host;
    const auto exe = make_psexe(0x80010000, 512, 512);
    write_file(host.file("demo.exe"), exe);
    const auto run =
        run_ferrule({"-e", "-f", host.file("demo.exe"), "-a", "0x80050000", "-s", "9"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 512 bytes to 0x80010000...\n512 bytes remaining...\r"
                                  "\nExecuting...\n60 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(console.read("ram.bin"), RAM_OFFSET, 512), slice(exe, 2048, 512));
    EXPECT_EQ(console.read("exec_header.bin"), slice(exe, 16, 60));
    const auto frames = frames_sent(console);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames, (std::vector<std::string>{"558001000000000200"
                                                "f2",
                                                "45000000000000003c"
                                                "6b"}));
}

TEST(Transfer, ExecuteOfAFileShorterThanItsHeaderIsRefused) {
    console_dir console;
    host_dir host;
    write_file(host.file("short.exe"), test_pattern(2047));
    const auto run = run_ferrule({"-r", "-e", "-f", host.file("short.exe")}, console);
    EXPECT_EQ(run.out,
              banner() + "File '" + host.file("short.exe") +
                  "' is too short for a PS-EXE: 2047 bytes, the header alone takes 2048\n" +
                  usage_text());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(frames_sent(console).empty());
}

TEST(Transfer, FlashWritesTheImageInWholePages) {
    const struct {
        size_t size;
        const char *flash_frame;
    } cases[] = {{0, "468001000000000000"
                     "2c"},
                 {128, "468001000000000001"
                       "72"},
                 {129, "468001000000000002"
                       "90"},
                 {1024, "468001000000000008"
                        "ee"}};
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const auto image = test_pattern(c.size, 9);
        write_file(host.file("cart.rom"), image);
        const auto run = run_ferrule({"-w", "-f", host.file("cart.rom")}, console);
        EXPECT_EQ(run.out, banner() + "Uploading " + std::to_string(c.size) +
                               " bytes to 0x80010000...\n" +
                               progress_lines(static_cast<uint32_t>(c.size)) +
                               "Flashing Action Replay...\n");
        EXPECT_EQ(run.status, 0);
        const auto frames = frames_sent(console);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1], c.flash_frame) << c.size;
        EXPECT_EQ(slice(console.read("flash.bin"), 0, c.size), image) << c.size;
    }
}

TEST(Transfer, NoFlashAfterAFailedUpload) {
    console_dir console;
    host_dir host;
    write_file(host.file("cart.rom"), test_pattern(300));
    console.scenario("damage_to_console every\n");
    const auto run = run_ferrule({"-w", "-f", host.file("cart.rom")}, console);
    EXPECT_EQ(run.out,
              banner() + "Uploading 300 bytes to 0x80010000...\n" +
                  "300 bytes remaining...\r\nretry...\n300 bytes remaining...\r\nretry...\n"
                  "300 bytes remaining...\r\nretry...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(frames_sent(console).size(), 1u);
    EXPECT_EQ(console.read_text("events.log").find("flash"), std::string::npos);
}

TEST(Transfer, TwoDamagedBlocksLandExactlyAndAThirdFails) {
    const struct {
        const char *scenario;
        bool upload;
        bool succeeds;
    } cases[] = {
        {"damage_to_console 1\ndamage_to_console 3\n", true, true},
        {"damage_to_host 2\ndamage_to_host 3\n", false, true},
        {"damage_to_console 1\ndamage_to_console 2\ndamage_to_console 3\n", true, false},
        {"damage_to_host 1\ndamage_to_host 3\ndamage_to_host 5\n", false, false},
    };
    for (const auto &c : cases) {
        console_dir console;
        host_dir host;
        const auto payload = test_pattern(5000, 3);
        write_file(host.file("in.bin"), payload);
        ASSERT_EQ(run_ferrule({"-u", "-f", host.file("in.bin")}, console).status, 0);
        write_file(host.file("earlier.bin"), {1, 2, 3});
        console.scenario(c.scenario);
        const auto run =
            c.upload ? run_ferrule({"-u", "-f", host.file("in.bin"), "-a", "80030000"}, console)
                     : run_ferrule({"-d", "-f", host.file("earlier.bin"), "-s", "5000"}, console);
        EXPECT_EQ(run.status, c.succeeds ? 0 : 1) << c.scenario;
        EXPECT_EQ(run.out.find("\nUSB error.\n") != std::string::npos, !c.succeeds) << c.scenario;
        if (c.upload && c.succeeds) {
            EXPECT_EQ(slice(console.read("ram.bin"), 0x30000, 5000), payload);
        }
        if (!c.upload) {
            EXPECT_EQ(read_file(host.file("earlier.bin")),
                      c.succeeds ? payload : std::vector<uint8_t>({1, 2, 3}))
                << c.scenario;
        }
    }
}

// A file that is not there is a slip on the command line: refused before the
// adapter is opened, so nothing is reset either.
TEST(Transfer, MissingInputFilePreventsTheReset) {
    console_dir console;
    const auto run = run_ferrule({"-r", "-u", "-f", "/nonexistent/in.bin"}, console);
    EXPECT_EQ(run.out, banner() + "File '/nonexistent/in.bin' not found !\n" + usage_text());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(adapter_ops(console).empty());
}

TEST(Transfer, ResetThenUpload) {
    console_dir console;
    host_dir host;
    const auto payload = test_pattern(100);
    write_file(host.file("in.bin"), payload);
    const auto run = run_ferrule({"-u", "-r", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(
        run.out,
        banner() +
            "Resetting the PS1...\nUploading 100 bytes to 0x80010000...\n100 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(adapter_ops(console),
              (std::vector<std::string>{"new", "open", "flush", "close", "open", "close", "free"}));
    EXPECT_EQ(slice(console.read("ram.bin"), RAM_OFFSET, 100), payload);
}

TEST(Transfer, UnwritableDownloadKeepsTheEarlierFile) {
    console_dir console;
    host_dir host;
    // Without a directory to write in.
    auto run = run_ferrule({"-d", "-f", host.file("missing/out.bin"), "-s", "16"}, console);
    EXPECT_EQ(run.out, banner() +
                           "Downloading 16 bytes from 0x80010000...\n16 bytes remaining...\r"
                           "Unable to write '" +
                           host.file("missing/out.bin") + "': No such file or directory\n");
    EXPECT_EQ(run.status, 1);

    // A disk that fills up part way: the earlier file stays as it was and no partial file is left.
    console.scenario("", false);
    write_file(host.file("out.bin"), {9, 9, 9});
    run_options limited;
    limited.file_size_limit = 100000;
    run = run_ferrule({"-d", "-f", host.file("out.bin"), "-s", "300000"}, console, limited);
    EXPECT_NE(run.out.find("Unable to write '" + host.file("out.bin") + "': File too large\n"),
              std::string::npos);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(host.file("out.bin")), (std::vector<uint8_t>{9, 9, 9}));
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(host.path))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"out.bin"});
}

} // namespace
