// The scripted program in console mode: text, pauses and PCDRV requests, as the host
// sees them on the wire and as pcdrv.log records them.
#include "crc8.h"
#include "frame.h"
#include "test_host.h"
#include "vconsole/standin.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using vctest::ByteVec;
using vctest::TestHost;

ByteVec request_bytes(std::uint8_t code, std::uint32_t p1, std::uint32_t p2) {
    const vconsole::Frame frame = vconsole::encode_frame(code, p1, p2);
    ByteVec bytes(1 + frame.size(), 0x10);
    std::copy(frame.begin(), frame.end(), bytes.begin() + 1);
    return bytes;
}

ByteVec join(ByteVec a, const ByteVec &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ProgramRun : public ::testing::Test {
  protected:
    vctest::ScratchDir dir;
    void TearDown() override { vconsole_standin_reset(nullptr); }

    // Starts the program the way ferrule does: reset, then exec with a 60-byte header.
    static void exec(TestHost &host) {
        ASSERT_EQ(host.command('R', 0, 0), 'G');
        ASSERT_EQ(host.command('E', 0, 60), 'G');
        ByteVec header(60, 0);
        header[11] = 0x80; // load address 0x80000000
        EXPECT_TRUE(host.send_data(header).empty());
    }
};

TEST_F(ProgramRun, TextAndAnOpenRequestWithItsNameAndReply) {
    dir.write("prog", "text \"hello\\n\"\n"
                      "request O 0 9\n"
                      "data \"name.txt\\0\"\n"
                      "text \"after\\n\"\n"
                      "pause\n"
                      "text \"bye\"\n"
                      "end\n"
                      "text \"never\"\n");
    dir.start("latency_ms 0\nprogram prog");
    TestHost host;
    exec(host);
    EXPECT_EQ(host.read_once(64), join(vctest::bytes_of("hello\n"), request_bytes('O', 0, 9)));
    host.write_byte('G');
    const ByteVec name = vctest::bytes_of(std::string("name.txt\0", 9));
    EXPECT_EQ(host.receive_data(9), name);
    host.write(ByteVec{0, 0, 0, 3});
    ASSERT_EQ(dir.read("pcdrv.log"), "req 1 O answer=G reply=00000003 received=0 resends=0\n");

    EXPECT_EQ(host.read_once(64), vctest::bytes_of("after\n"));
    EXPECT_EQ(host.read_once(64), ByteVec{}); // the pause
    EXPECT_EQ(host.read_once(64), vctest::bytes_of("bye"));
    EXPECT_EQ(host.read_once(64), ByteVec{}); // the end: "never" is never sent
    EXPECT_EQ(dir.read("events.log"), "frame R 00000000 00000000 G\n"
                                      "restart\n"
                                      "frame E 00000000 0000003c G\n"
                                      "exec 80000000\n");
}

TEST_F(ProgramRun, ReadRequestsBadCrcsShortFramesAndPatternData) {
    dir.write("prog", "request R 3 5 damage_block 1\n"
                      "request W 3 4 bad_crc\n"
                      "request R 7 0 nodata\n"
                      "request I 0 0 short 4\n"
                      "text \"ok\"\n"
                      "request W 3 2100 damage_block 2\n"
                      "data \"ab\"\n");
    dir.start("latency_ms 0\nprogram prog\nprogram_starts open");
    TestHost host;

    // An 'R': the host sends five bytes; the first try arrives damaged.
    EXPECT_EQ(host.read_once(64), request_bytes('R', 3, 5));
    host.write_byte('G');
    const ByteVec abcde = vctest::bytes_of("abcde");
    EXPECT_EQ(host.send_data(abcde), std::vector<unsigned>{1});
    host.write(ByteVec{0, 0, 0, 5});

    // A frame with a wrong CRC, which the host refuses.
    ByteVec bad = request_bytes('W', 3, 4);
    bad[10] ^= 0xFF;
    EXPECT_EQ(host.read_once(64), bad);
    host.write_byte('B');

    // An 'R' on a bad handle: the reply comes at once.
    EXPECT_EQ(host.read_once(64), request_bytes('R', 7, 0));
    host.write_byte('G');
    host.write(ByteVec{0xFF, 0xFF, 0xFF, 0xF7});

    // Part of a frame, a silence, then the rest as plain text.
    const ByteVec whole = request_bytes('I', 0, 0);
    EXPECT_EQ(host.read_once(64), ByteVec(whole.begin(), whole.begin() + 5));
    EXPECT_EQ(host.read_once(64), ByteVec{});
    EXPECT_EQ(host.read_once(8),
              join(ByteVec(whole.begin() + 5, whole.end()), vctest::bytes_of("ok")));

    // A 'W' of two blocks: "ab" then the pattern; the second block's first try is damaged.
    EXPECT_EQ(host.read_once(64), request_bytes('W', 3, 2100));
    host.write_byte('G');
    std::vector<unsigned> bad_tries;
    const ByteVec written = host.receive_data(2100, &bad_tries);
    ByteVec expected{'a', 'b'};
    for (std::uint32_t i = 2; i < 2100; ++i)
        expected.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(bad_tries, std::vector<unsigned>{2});
    host.write(ByteVec{0, 0, 0x08, 0x34});

    EXPECT_EQ(dir.read("pcdrv.log"), "req 1 R answer=G reply=00000005 received=5 resends=1\n"
                                     "req 2 W answer=B reply=none received=0 resends=0\n"
                                     "req 3 R answer=G reply=fffffff7 received=0 resends=0\n"
                                     "req 4 I answer=none reply=none received=0 resends=0\n"
                                     "req 5 W answer=G reply=00000834 received=0 resends=1\n");
    EXPECT_EQ(dir.read("pcdrv.1.bin"), "abcde");
    EXPECT_FALSE(dir.exists("pcdrv.3.bin"));
    EXPECT_EQ(dir.read("events.log"), "");
}

// A frame split by a silence is still a request: the console waits for the host's
// answer, runs the data phase and takes the reply.
TEST_F(ProgramRun, ASplitFrameIsARequestLikeAnyOther) {
    dir.write("prog", "request O 0 9 split 3\n"
                      "data \"name.txt\\0\"\n"
                      "text \"after\"\n");
    dir.start("latency_ms 0\nprogram prog\nprogram_starts open");
    TestHost host;
    const ByteVec whole = request_bytes('O', 0, 9);
    EXPECT_EQ(host.read_once(64), ByteVec(whole.begin(), whole.begin() + 4));
    EXPECT_EQ(host.read_once(64), ByteVec{});
    EXPECT_EQ(host.read_once(64), ByteVec(whole.begin() + 4, whole.end()));
    host.write_byte('G');
    EXPECT_EQ(host.receive_data(9), vctest::bytes_of(std::string("name.txt\0", 9)));
    host.write(ByteVec{0, 0, 0, 4});
    EXPECT_EQ(host.read_once(64), vctest::bytes_of("after"));
    EXPECT_EQ(dir.read("pcdrv.log"), "req 1 O answer=G reply=00000004 received=0 resends=0\n");
}

// A data phase that stalls is given up: the console says no more of it and goes on with
// its next step, here a pause of three reads.
TEST_F(ProgramRun, AStalledDataPhaseEndsAtItsLastByte) {
    dir.write("prog", "request W 3 3000 stall 2100\n"
                      "pause 3\n"
                      "text \"on\"\n"
                      "request R 3 3000 stall 100\n"
                      "text \"end\"\n");
    dir.start("latency_ms 0\nprogram prog\nprogram_starts open");
    TestHost host;
    EXPECT_EQ(host.read_once(64), request_bytes('W', 3, 3000));
    host.write_byte('G');
    EXPECT_EQ(host.read(2049).size(), 2049u); // the first block and its CRC
    host.write_byte('N');
    EXPECT_EQ(host.read_once(4096).size(), 52u); // up to byte 2100, and no CRC
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.read_once(64), ByteVec{});
    EXPECT_EQ(host.read_once(64), join(vctest::bytes_of("on"), request_bytes('R', 3, 3000)));
    host.write_byte('G');
    host.write(vctest::pattern(150, 1)); // the console takes 100 bytes and answers none
    EXPECT_EQ(host.read_once(64), vctest::bytes_of("end"));
    EXPECT_EQ(dir.read("pcdrv.log"), "req 1 W answer=G reply=none received=0 resends=0\n"
                                     "req 2 R answer=G reply=none received=0 resends=0\n");
}

TEST_F(ProgramRun, WhileRunningOnlyAResetFrameIsHeard) {
    dir.write("prog", "text \"hi\"\nrequest S 1 2\n");
    dir.start("latency_ms 0\nprogram prog\nprogram_starts open");
    TestHost host;
    EXPECT_EQ(host.read(2), vctest::bytes_of("hi"));
    host.write(vctest::bytes_of("xyR"));     // nobody listens
    EXPECT_EQ(host.command('R', 0, 0), 'G'); // but a reset is heard
    EXPECT_EQ(host.read(64), ByteVec{});     // and the program is gone
    EXPECT_EQ(host.command('U', 0x80010000, 0), 'G');
    // The 'R' might have begun a reset frame, so it is logged once it turns out not to.
    EXPECT_EQ(dir.read("events.log"), "ignored 7879\n"
                                      "ignored 52\n"
                                      "frame R 00000000 00000000 G\n"
                                      "restart\n"
                                      "frame U 80010000 00000000 G\n");

    // A request cut short is abandoned by a reset, and logged as such.
    vctest::ScratchDir second;
    second.write("prog", "request I 0 0 short 3\ntext \"x\"\n");
    second.start("latency_ms 0\nprogram prog\nprogram_starts open");
    TestHost again;
    const ByteVec whole = request_bytes('I', 0, 0);
    EXPECT_EQ(again.read_once(64), ByteVec(whole.begin(), whole.begin() + 4));
    EXPECT_EQ(again.command('R', 0, 0), 'G');
    EXPECT_EQ(second.read("pcdrv.log"), "req 1 I answer=none reply=none received=0 resends=0\n");
}

} // namespace
