// The TTY console and the PCDRV file server, through the shipped binary: the
// virtual console runs a scripted program that prints text and makes requests,
// and logs what the host answered. The PcdrvThrough cases run through both
// transports: through the emulated FT232R, the console's text arrives in bulk
// packets between the chip's empty latency-timer packets.
#include <gtest/gtest.h>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"

namespace fs = std::filesystem;

namespace {

class PcdrvThrough : public through_transports {};
RUN_THROUGH_BOTH_TRANSPORTS(PcdrvThrough);

TEST_P(PcdrvThrough, EachRequestGetsItsReply) {
    console_dir console;
    host_dir served;
    fs::create_directory(served.file("sub"));
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    write_file(served.file("in.txt"), std::vector<uint8_t>(forty.begin(), forty.end()));

    std::string program = "text \"boot\\n\"\n"
                          "request I 0 0\n" +                              // 0
                          name_request('C', 0, "sub\\new.txt") +           // 2
                          "request W 2 5\ndata \"hello\"\n" +              // 5
                          name_request('O', 0, "in.txt") +                 // 3
                          "request R 3 100\n"                              // 40, 100 bytes move
                          "request S 3 10\n"                               // 10
                          "request S 0x01000003 -5\n"                      // 5
                          "request S 0x02000003 -4\n"                      // 36
                          "request S 0x02000003 0\n"                       // 40
                          "request S 0x00000013 0\n"                       // bad handle
                          "request I 0 0\n"                                // 0, files stay open
                          "request W 2 3\ndata \"abc\"\n"                  // 3
                          "request c 2 0\n"                                // 0
                          + name_request('O', 1, "out.txt") +              // 2 again
                          "request c 0 0\nrequest c 1 0\nrequest c 16 0\n" // failed x3
                          "request W 9 4\ndata \"zzzz\"\n"                 // failed after the data
                          "request R 9 4 nodata\n"                         // failed, no data phase
                          "request X 1 2\n"                                // failed
                          + name_request('O', 0, "missing.txt") +          // failed, no slot used
                          name_request('O', 2, "in.txt") +                 // 4
                          "text \"done\\n\"\n";
    const auto run = run_session(console, served.path, program, "done\n", 15, GetParam());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, banner() + "boot\ndone\n");
    EXPECT_EQ(run.err, "");
    // Stopped by SIGTERM, as a session ends; vconsole-usb-run passes the signal on and
    // gives back what ferrule ended with.
    EXPECT_EQ(run.status, 128 + 15);
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000000", "00000002", "00000005", "00000003", "00000028",
                                        "0000000a", "00000005", "00000024", "00000028", FAILED,
                                        "00000000", "00000003", "00000000", "00000002", FAILED,
                                        FAILED,     FAILED,     FAILED,     FAILED,     FAILED,
                                        FAILED,     "00000004"}));
    for (const auto &record : request_log(console))
        EXPECT_EQ(record.answer, "G");
    // Read of 100 with 40 left: the file's 40 bytes, then zeros.
    auto expected_read = std::vector<uint8_t>(forty.begin(), forty.end());
    expected_read.resize(100, 0);
    EXPECT_EQ(console.read("pcdrv.5.bin"), expected_read);
    // The bad-handle write still took its data: otherwise every later reply would be out of step.
    EXPECT_EQ(file_text(served.file("sub/new.txt")), "helloabc");
    EXPECT_TRUE(fs::exists(served.file("out.txt")));
    EXPECT_FALSE(fs::exists(served.file("missing.txt")));
}

TEST(Pcdrv, AtMostFourteenFilesAreOpen) {
    console_dir console;
    host_dir served;
    std::string program;
    // std::string("f") rather than "f" + ...: GCC 12, optimising, takes the literal prepended to a
    // temporary for an overlapping memcpy (a false -Wrestrict).
    for (int i = 0; i < 15; ++i)
        program += name_request('C', 0, std::string("f") + std::to_string(i));
    program += "request c 7 0\n" + name_request('O', 0, "f0") + "text \"done\\n\"\n";
    run_session(console, served.path, program);
    std::vector<std::string> expected;
    for (uint32_t handle = 2; handle <= 15; ++handle)
        expected.push_back(hex8(handle));
    expected.insert(expected.end(), {FAILED, "00000000", "00000007"});
    EXPECT_EQ(replies(console), expected);
    EXPECT_FALSE(fs::exists(served.file("f14")));
}

// A frame with a damaged CRC is answered "B" and dropped; one that arrives in
// two pieces, with a pause between them, is gathered whole rather than cut short.
TEST(Pcdrv, DamagedAndSplitFramesKeepTheConsoleGoing) {
    console_dir console;
    host_dir served;
    const std::string program = "text \"one\\n\"\n"
                                "request I 0 0 bad_crc\n"
                                "text \"two\\n\"\n"
                                "request I 0x41424344 0x45464748 short 4\n"
                                "text \"\\nthree\\n\"\n"
                                "request I 0 0\n"
                                "text \"done\\n\"\n";
    const auto run = run_session(console, served.path, program);
    const auto log = request_log(console);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].answer, "B");
    EXPECT_EQ(log[0].reply, "none");
    EXPECT_EQ(log[2].reply, "00000000");
    // None of the split frame's bytes is taken for text.
    EXPECT_EQ(run.out, banner() + "one\ntwo\n\nthree\ndone\n");
}

TEST(Pcdrv, DamagedDataBlocksAreResentInBothDirections) {
    console_dir console;
    host_dir served;
    const auto content = test_pattern(3000, 8);
    write_file(served.file("big.bin"), content);
    const std::string program = name_request('C', 0, "written.bin") +               // 2
                                "request W 2 5000 damage_block 2\ndata_pattern\n" + // 5000
                                name_request('O', 0, "big.bin") +                   // 3
                                "request R 3 3000 damage_block 1\n"                 // 3000
                                "text \"done\\n\"\n";
    run_session(console, served.path, program);
    const auto log = request_log(console);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].reply, hex8(5000));
    EXPECT_EQ(log[1].resends, 1);
    EXPECT_EQ(log[3].reply, hex8(3000));
    EXPECT_EQ(log[3].resends, 1);
    std::vector<uint8_t> pattern(5000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(read_file(served.file("written.bin")), pattern);
    EXPECT_EQ(console.read("pcdrv.4.bin"), content);
}

TEST(Pcdrv, NamesStayInsideTheServedDirectory) {
    console_dir console;
    host_dir outside;
    // The served directory sits inside a scratch directory of its own, so what a
    // ".." would reach beside it is this test's and no one else's.
    host_dir around;
    const fs::path served = fs::path(around.path) / "served";
    fs::create_directories(served / "a/b");
    fs::create_directory(served / "sub");
    fs::create_directory_symlink(outside.path, served / "linked");
    // A link that points inside: a ".." after it would climb out of the served directory.
    fs::create_directory_symlink(".", served / "self");
    write_file(around.file("secret.txt"), {'s'});
    const std::string escape = outside.file("escaped.txt");
    const std::string program =
        name_request('C', 0, escape) + name_request('O', 0, "/etc/passwd") +
        name_request('C', 0, "..\\..\\x") + name_request('C', 0, "a/../../x") +
        name_request('C', 0, "a/b/../../../x") + name_request('C', 0, "..") +
        // A ".." is refused wherever it stands, even where it would stay inside on paper.
        name_request('C', 0, "sub\\..\\ok.txt") + name_request('C', 0, "a\\b\\..\\..\\ok2.txt") +
        name_request('O', 0, "self/../secret.txt") + name_request('C', 0, "self/../x") +
        name_request('C', 0, "sub\\.\\dot.txt") + name_request('C', 0, "linked/through.txt") +
        // No 0 byte within the length, an empty name, and one longer than any path.
        "request C 0 3\ndata \"abc\"\nrequest C 0 0\n"
        "request C 0 5000\ndata_pattern\n" +
        name_request('C', 0, "after.txt") + "text \"done\\n\"\n";
    run_session(console, served, program);
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{FAILED, FAILED, FAILED, FAILED, FAILED, FAILED, FAILED,
                                        FAILED, FAILED, FAILED, "00000002", "00000003", FAILED,
                                        FAILED, FAILED, "00000004"}));
    EXPECT_FALSE(fs::exists(escape));
    EXPECT_FALSE(fs::exists(around.file("x")));
    EXPECT_FALSE(fs::exists(served / "ok.txt"));
    EXPECT_TRUE(fs::exists(served / "sub/dot.txt"));
    EXPECT_TRUE(fs::exists(outside.file("through.txt")));
    EXPECT_TRUE(fs::exists(served / "after.txt"));
}

TEST(Pcdrv, InterruptedSessionKeepsEveryWrittenByte) {
    for (int signal : {2, 15, 1}) {
        console_dir console;
        host_dir served;
        const std::string program = name_request('C', 0, "log.txt") +
                                    "request W 2 6\ndata \"first\\n\"\n"
                                    "request W 2 7\ndata \"second\\n\"\n"
                                    "text \"written\\n\"\n";
        const auto run = run_session(console, served.path, program, "written\n", signal);
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.out, banner() + "written\n");
        EXPECT_EQ(file_text(served.file("log.txt")), "first\nsecond\n");
        EXPECT_EQ(adapter_ops(console).back(), "free") << signal;
    }
}

} // namespace
