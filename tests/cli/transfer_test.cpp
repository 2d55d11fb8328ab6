// Reset, upload, download, execute and flash, through the shipped binary; the console's
// memory, flash and the wire are checked afterwards. The TransferThrough cases run
// through both transports: through the emulated FT232R every byte crosses as bulk
// packets, short reads and latency-timer packets included.
#include <gtest/gtest.h>

#include "cli/both_transports.h"

namespace {

// Drives ferrule against a virtual console and compares what it printed and returned with what the
// console ended up holding. A test prepares a scenario, RAM image or input file, runs the tool,
// then reads back ram.bin, flash.bin, the logs or the downloaded file. The console directory
// carries state from one run to the next, which the tests that upload first and download later
// rely on. Cases on this fixture go through run_via and repeat for both transports; the plain
// Transfer tests call run_ferrule directly.
class TransferThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(TransferThrough);

TEST_P(TransferThrough, ResetClosesAndReopensTheAdapter) {
    console_dir console;
    const auto run = run_via({"-r"}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // A command frame is ten bytes: the command letter, a four-byte address, a four-byte size,
    // both high byte first, and one closing byte. For R, which is 52, address and size are zero.
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"52000000000000000"
                                                             "09b"});
    // Through USB, claims and releases of the interface are the adapter's opens and
    // closes, and the flush is libftdi1's purge request. No flush after the reopening.
    EXPECT_EQ(adapter_ops(console), adapter_calls({"open", "flush", "close", "open", "close"}));
    // The frame shows what was sent; this event shows that the console acted on it.
    EXPECT_NE(console.read_text("events.log").find("restart"), std::string::npos);
}

TEST_P(TransferThrough, UploadThenDownloadGivesBackIdenticalBytes) {
    console_dir console;
    host_dir host;
    // Two whole blocks and an odd tail, which is not a whole number of packets either.
    const auto payload = test_pattern(2 * 2048 + 1001, 4);
    write_file(host.file("in.bin"), payload);

    auto run = run_via({"-u", "-f", host.file("in.bin"), "-a", "80140000"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 5097 bytes to 0x80140000...\n" + progress_lines(5097));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // RAM is compared on its own before the download, because an upload and a download that
    // misplace bytes in the same way would still give back an identical file.
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80140000), payload.size()), payload);

    run = run_via({"-d", "-f", host.file("out.bin"), "-s", "5097", "-a", "80140000"}, console);
    EXPECT_EQ(run.out,
              banner() + "Downloading 5097 bytes from 0x80140000...\n" + progress_lines(5097));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(host.file("out.bin")), payload);
}

// The header's load address counts; -a and -s are not for -e and change nothing but the
// warnings that say so.
TEST_P(TransferThrough, ExecuteUploadsBodyThenHandsOverTheHeader) {
    console_dir console;
    host_dir host;
    const auto exe = make_psexe(0x80030000, 1500, 1500, 6);
    write_file(host.file("demo.exe"), exe);
    const auto run =
        run_via({"-e", "-f", host.file("demo.exe"), "-a", "0x80050000", "-s", "9"}, console);
    // Two transfers show progress: the 1500 bytes of the body, then the 60 bytes of header that go
    // with the execute command.
    EXPECT_EQ(run.out, banner() + "Uploading 1500 bytes to 0x80030000...\n" + progress_lines(1500) +
                           "\nExecuting...\n" + progress_lines(60));
    EXPECT_EQ(run.err, "ferrule: -a ignored by -e: a PS-EXE loads where its header says\n"
                       "ferrule: -s ignored by -e: the whole file is sent\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80030000), 1500), slice(exe, 2048, 1500));
    EXPECT_EQ(console.read("exec_header.bin"), slice(exe, 16, 60));
    // The sizes are 0x5dc, which is 1500, and 0x3c, which is 60. The E frame has address zero, so
    // the 80030000 in the exec event below cannot have come from that frame.
    EXPECT_EQ(frames_sent(console), (std::vector<std::string>{"5580030000000005dc"
                                                              "12",
                                                              "45000000000000003c"
                                                              "6b"}));
    EXPECT_NE(console.read_text("events.log").find("exec 80030000"), std::string::npos);
}

TEST_P(TransferThrough, FlashWritesTheImageInWholePages) {
    const struct {
        size_t size;
        // The size field of an F frame counts pages of 128 bytes, not bytes, and is rounded up:
        // 128 bytes give 1, 129 give 2, and both 1000 and 1024 give 8. The address is where the
        // upload has just put the image.
        const char *flash_frame;
    } cases[] = {{0, "468001000000000000"
                     "2c"},
                 {128, "468001000000000001"
                       "72"},
                 {129, "468001000000000002"
                       "90"},
                 {1000, "468001000000000008"
                        "ee"},
                 {1024, "468001000000000008"
                        "ee"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        console_dir console;
        host_dir host;
        const auto image = test_pattern(c.size, 9);
        write_file(host.file("cart.rom"), image);
        const auto run = run_via({"-w", "-f", host.file("cart.rom")}, console);
        EXPECT_EQ(run.out, banner() + "Uploading " + std::to_string(c.size) +
                               " bytes to 0x80010000...\n" +
                               progress_lines(static_cast<uint32_t>(c.size)) +
                               "Flashing Action Replay...\n");
        EXPECT_EQ(run.status, 0);
        const auto frames = frames_sent(console);
        // Stops the test here on a wrong count, since the next line indexes the second frame.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1], c.flash_frame);
        const auto flash = console.read("flash.bin");
        EXPECT_EQ(slice(flash, 0, c.size), image);
        // With zero pages flashed there is no last page whose tail could be checked.
        if (c.size == 0) continue;
        // The last page takes the (fresh, zero) RAM after the image; the next is still erased.
        const size_t pages_end = (c.size + 127) / 128 * 128;
        EXPECT_EQ(slice(flash, c.size, pages_end - c.size),
                  std::vector<uint8_t>(pages_end - c.size, 0));
        // For 1000 bytes pages_end is 1024: bytes 1000 to 1023 are zero and the page from 1024 on
        // still reads 0xFF. One page too many in the flash command would show up here.
        EXPECT_EQ(slice(flash, pages_end, 128), std::vector<uint8_t>(128, 0xFF));
    }
}

TEST_P(TransferThrough, DamagedBlockIsSentAgain) {
    console_dir console;
    host_dir host;
    // The content is planted straight into a 2 MiB RAM image, so this test needs no upload. It
    // sits at 0x80010000, the address a download uses when -a is not given.
    auto ram = std::vector<uint8_t>(2u << 20, 0);
    const auto content = test_pattern(3000, 9);
    std::copy(content.begin(), content.end(),
              ram.begin() + static_cast<long>(ram_offset(0x80010000)));
    console.write("ram.bin", ram);
    console.scenario("damage_to_host 1\n");
    const auto run = run_via({"-d", "-f", host.file("out.bin"), "-s", "3000"}, console);
    // 3000 bytes are a block of 2048 and one of 952. The count falls after a block has arrived
    // intact, so 3000 is printed again after the retry and 952 follows.
    EXPECT_EQ(run.out, banner() +
                           "Downloading 3000 bytes from 0x80010000...\n3000 bytes remaining...\r"
                           "\nretry...\n3000 bytes remaining...\r952 bytes remaining...\r" +
                           closing_line(3000));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(host.file("out.bin")), content);
}

TEST_P(TransferThrough, TwoDamagedBlocksLandExactlyAndAThirdFails) {
    const struct {
        // The numbers count blocks as they cross the link, resends included. 5000 bytes make three
        // blocks, so damage at 1 and 3 hits the first try of blocks one and two, while 1, 2 and 3
        // hit block one three times. Damage at 1, 3 and 5 hits three different blocks once and
        // still fails: the allowance of two belongs to the whole transfer and does not start
        // afresh with a block.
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
        SCOPED_TRACE(c.scenario);
        console_dir console;
        host_dir host;
        const auto payload = test_pattern(5000, 3);
        write_file(host.file("in.bin"), payload);
        // Runs before the scenario is set, so it is undamaged. It fills RAM at the default
        // address, which the download cases then read.
        ASSERT_EQ(run_via({"-u", "-f", host.file("in.bin")}, console).status, 0);
        write_file(host.file("earlier.bin"), {1, 2, 3});
        console.scenario(c.scenario);
        // The upload cases go to another address than the first upload, so the payload found there
        // can only come from this run.
        const auto run =
            c.upload ? run_via({"-u", "-f", host.file("in.bin"), "-a", "80030000"}, console)
                     : run_via({"-d", "-f", host.file("earlier.bin"), "-s", "5000"}, console);
        EXPECT_EQ(run.status, c.succeeds ? 0 : 1);
        EXPECT_EQ(run.out.find("\nUSB error.\n") != std::string::npos, !c.succeeds);
        if (c.upload && c.succeeds) {
            EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80030000), 5000), payload);
        }
        if (!c.upload) {
            // A download that fails half way must leave the file that already had this name as it
            // was, not truncated or partly overwritten.
            EXPECT_EQ(read_file(host.file("earlier.bin")),
                      c.succeeds ? payload : std::vector<uint8_t>({1, 2, 3}));
        }
    }
}

// The reset comes first wherever -r stands, and the upload waits for the console to
// come back.
TEST_P(TransferThrough, ResetThenUpload) {
    console_dir console;
    host_dir host;
    const auto payload = test_pattern(333, 10);
    write_file(host.file("in.bin"), payload);
    const auto run = run_via({"-u", "-r", "-f", host.file("in.bin")}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\nUploading 333 bytes to 0x80010000...\n" +
                           progress_lines(333));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // The same calls as for a reset alone: the upload goes through the adapter reopened after the
    // reset and opens nothing itself.
    EXPECT_EQ(adapter_ops(console), adapter_calls({"open", "flush", "close", "open", "close"}));
    EXPECT_EQ(slice(console.read("ram.bin"), ram_offset(0x80010000), payload.size()), payload);
    // The order matters as much as the content: R comes before U although -u stands first. 0x14d
    // is 333.
    EXPECT_EQ(frames_sent(console), (std::vector<std::string>{"52000000000000000"
                                                              "09b",
                                                              "55800100000000014d"
                                                              "1c"}));
}

TEST(Transfer, EmptyUploadMovesNothingAfterTheAcceptByte) {
    console_dir console;
    host_dir host;
    write_file(host.file("empty.bin"), {});
    auto run = run_ferrule({"-u", "-f", host.file("empty.bin")}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 0 bytes to 0x80010000...\n");
    EXPECT_EQ(run.status, 0);
    auto calls = parse_wire_log(console.read_text("wire.log"));
    // The one write is the ten-byte command frame and the one read is the accept byte. A
    // zero-length block or a wait for its answer would add a call to one of these lists.
    EXPECT_EQ(call_sizes(calls, "write"), std::vector<int>{10});
    EXPECT_EQ(call_sizes(calls, "read"), std::vector<int>{1});
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"558001000000000000"
                                                             "63"});
}

TEST(Transfer, ExecuteOfAFileShorterThanItsHeaderIsRefused) {
    console_dir console;
    host_dir host;
    // One byte less than the 2048 of the header, the longest file that must be refused.
    write_file(host.file("short.exe"), test_pattern(2047));
    const auto run = run_ferrule({"-r", "-e", "-f", host.file("short.exe")}, console);
    EXPECT_EQ(run.out,
              banner() + "File '" + host.file("short.exe") +
                  "' is too short for a PS-EXE: 2047 bytes, the header alone takes 2048\n");
    EXPECT_EQ(run.status, 1);
    // The -r on the same line sends nothing either, so the file is checked before the reset.
    EXPECT_TRUE(frames_sent(console).empty());
}

TEST(Transfer, NoFlashAfterAFailedUpload) {
    console_dir console;
    host_dir host;
    write_file(host.file("cart.rom"), test_pattern(300));
    console.scenario("damage_to_console every\n");
    const auto run = run_ferrule({"-w", "-f", host.file("cart.rom")}, console);
    // A block damaged on each try is sent three times. The third failure still prints its retry
    // line, and then the error ends the run without a fourth attempt.
    EXPECT_EQ(run.out,
              banner() + "Uploading 300 bytes to 0x80010000...\n" +
                  "300 bytes remaining...\r\nretry...\n300 bytes remaining...\r\nretry...\n"
                  "300 bytes remaining...\r\nretry...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
    // The resends belong to the one U command and do not repeat its frame, so a second frame here
    // would be the flash command.
    EXPECT_EQ(frames_sent(console).size(), 1u);
    EXPECT_EQ(console.read_text("events.log").find("flash"), std::string::npos);
}

// A file that is not there is a slip on the command line: refused before the
// adapter is opened, so nothing is reset either.
TEST(Transfer, MissingInputFilePreventsTheReset) {
    console_dir console;
    const auto run = run_ferrule({"-r", "-u", "-f", "/nonexistent/in.bin"}, console);
    EXPECT_EQ(run.out, banner() + "File '/nonexistent/in.bin' not found !\n" + usage_text());
    EXPECT_EQ(run.status, 2);
    // An empty list means the adapter was not even opened, which is stricter than finding no
    // frames.
    EXPECT_TRUE(adapter_ops(console).empty());
}

TEST(Transfer, UnwritableDownloadKeepsTheEarlierFile) {
    console_dir console;
    host_dir host;
    // A disk that fills up part way: the earlier file stays as it was and no partial file is left.
    console.scenario("", false);
    write_file(host.file("out.bin"), {9, 9, 9});
    run_options limited;
    // Less than the 300000 bytes asked for, so writing begins and fails part way with the system's
    // own error text.
    limited.file_size_limit = 100000;
    const auto run =
        run_ferrule({"-d", "-f", host.file("out.bin"), "-s", "300000"}, console, limited);
    EXPECT_NE(run.out.find("Unable to write '" + host.file("out.bin") + "': File too large\n"),
              std::string::npos);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(host.file("out.bin")), (std::vector<uint8_t>{9, 9, 9}));
    std::vector<std::string> left;
    // Lists the whole directory, because a partial file could have been left under a name the test
    // does not know.
    for (const auto &entry : std::filesystem::directory_iterator(host.path))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"out.bin"});
}

} // namespace

// A download that covers any of the window where the monitor serves VRAM says so, once,
// naming the part; the bytes are written as they came.
TEST_P(TransferThrough, ADownloadIntoTheVramWindowWarnsOnce) {
    const std::string why = " hold VRAM: the monitor reads back VRAM there, not RAM\n";
    const struct {
        const char *address;
        const char *size;
        // Both ends are inclusive and cut to the window, which runs from 0x80020000 up to but not
        // including 0x80120000. 32 bytes from 0x8001FFF0 end at 0x8002000F, so 16 of them are
        // named; 16 bytes from there stop just short of the window and give no warning.
        std::string err;
    } cases[] = {
        {"8001FFF0", "16", ""},
        {"8001FFF0", "32", "ferrule: 0x80020000 to 0x8002000F" + why},
        {"8011FFF0", "4096", "ferrule: 0x8011FFF0 to 0x8011FFFF" + why},
        {"80120000", "16", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        console_dir console;
        host_dir host;
        const auto run =
            run_via({"-d", "-f", host.file("out.bin"), "-a", c.address, "-s", c.size}, console);
        // Comparing the whole of standard error is what proves that the warning comes once, even
        // when the range spans several blocks.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 0);
        // The warning must not shorten the download: the part inside the window is written to the
        // file too.
        EXPECT_EQ(read_file(host.file("out.bin")).size(), std::stoul(c.size));
    }
}
