// A console whose PCDRV data phase stops half way: --timeout ends the wait, the request
// is dropped with one message on standard error, and the session goes on: what the
// console sends next is its text, printed, and its next request, served.
#include <gtest/gtest.h>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"

namespace fs = std::filesystem;

namespace {

// The bytes a request's data_pattern sends, from `first` to before `end`.
std::vector<uint8_t> pattern_bytes(uint32_t first, uint32_t end) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = first; i < end; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
    return bytes;
}

std::string text_of(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

// Long enough that the host has given the phase up well before it ends: it counts each
// empty read as the latency timer's 16 ms, and 100 ms of silence ends a read.
const std::string STALL_TIMEOUT_MS = "100";
const std::string SILENCE = "pause 40\n";

class PcdrvStall : public through_transports {
  protected:
    // ferrule -c with the program, until it prints "done".
    run_result run(const console_dir &console, const host_dir &served,
                   const std::string &program) const {
        console.scenario("program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        options.stop_when_output_has = "done\n";
        return run_via({"-c", "-p", served.path, "--timeout", STALL_TIMEOUT_MS}, console, options);
    }
};
RUN_THROUGH_BOTH_TRANSPORTS(PcdrvStall);

// The console stops 60 bytes into the third block: the file keeps the two blocks that
// held, and the 60 bytes no CRC confirmed are shown as what they may be, the console's text.
TEST_P(PcdrvStall, AWriteKeepsTheBlocksThatHeld) {
    console_dir console;
    host_dir served;
    const std::string program = name_request('C', 0, "log.bin") + // 2
                                "request W 2 10000 stall 4156\ndata_pattern\n" + SILENCE +
                                "text \"after\\n\"\n"
                                "request W 2 3\ndata \"end\"\n" // 3, where the first stopped
                                "request c 2 0\n"
                                "text \"done\\n\"\n";
    const auto run_result = run(console, served, program);
    EXPECT_FALSE(run_result.timed_out);
    EXPECT_EQ(run_result.err, "ferrule: PCDRV write to handle 2 (\"log.bin\") dropped: the "
                              "console stopped after 4096 of 10000 bytes\n");
    EXPECT_EQ(run_result.out, banner() + text_of(pattern_bytes(4096, 4156)) + "after\n" + "done\n");
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000002", "none", "00000003", "00000000"}));
    auto expected = pattern_bytes(0, 4096);
    expected.insert(expected.end(), {'e', 'n', 'd'});
    EXPECT_EQ(read_file(served.file("log.bin")), expected);
    EXPECT_EQ(run_result.status, 128 + 15);
}

// The console had no reply, so to it the read did not happen: the file stands where the
// read began (a seek of 0 from the current position says where).
TEST_P(PcdrvStall, AReadSaysHowMuchTheConsoleConfirmed) {
    console_dir console;
    host_dir served;
    const auto content = test_pattern(10000, 3);
    write_file(served.file("big.bin"), content);
    const std::string program = name_request('O', 0, "big.bin") + // 2
                                "request R 2 10000 stall 3000\n" + SILENCE +
                                "text \"after\\n\"\n"
                                "request S 0x01000002 0\nrequest R 2 5\n" // served as usual
                                "text \"done\\n\"\n";
    const auto run_result = run(console, served, program);
    EXPECT_FALSE(run_result.timed_out);
    EXPECT_EQ(run_result.err, "ferrule: PCDRV read from handle 2 (\"big.bin\") dropped: the "
                              "console stopped after 2048 of 10000 bytes\n");
    EXPECT_EQ(run_result.out, banner() + "after\ndone\n");
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000002", "none", "00000000", "00000005"}));
    EXPECT_EQ(console.read("pcdrv.2.bin"), slice(content, 0, 2048));
    EXPECT_EQ(console.read("pcdrv.4.bin"), slice(content, 0, 5));
}

// An escape byte in the text whose frame never comes whole is the text it was, and so
// are the bytes that came after it.
TEST_P(PcdrvStall, AStrayEscapeByteIsPrinted) {
    console_dir console;
    host_dir served;
    const auto run_result =
        run(console, served, "text \"a\"\nhex 10 41 42\n" + SILENCE + "text \"b\\ndone\\n\"\n");
    EXPECT_FALSE(run_result.timed_out);
    EXPECT_EQ(run_result.out, banner() + "a\x10"
                                         "ABb\ndone\n");
    EXPECT_EQ(run_result.err, "");
}

// A console that gives the request up at once and talks on: its text, a stray escape
// byte and its next request arrive while the host still waits for data (a block, a name).
// Once the silence ends the phase, all of it is read again as the console's text, the
// escape bytes too: no request is taken from a dropped phase's bytes, which may as well be
// file data that looks like one, so that request goes unanswered. What comes after the
// host has given the phase up is read afresh: there the stray escape byte is printed, and
// a frame whose CRC holds is taken for a request.
TEST_P(PcdrvStall, WhatADroppedPhaseGaveBackIsTextOnly) {
    const std::string unserved = "gave up\n\x10"
                                 "ABstill here\n\x10S";
    const struct {
        const char *what;
        std::string request;
        std::string err;
        bool served; // the request after the stray escape byte
    } cases[] = {
        {"write", "request W 2 10000 stall 2048\ndata_pattern\n",
         "ferrule: PCDRV write to handle 2 (\"log.bin\") dropped: the console stopped after "
         "2048 of 10000 bytes\n",
         false},
        {"write, then silence", "request W 2 10000 stall 2048\ndata_pattern\n" + SILENCE,
         "ferrule: PCDRV write to handle 2 (\"log.bin\") dropped: the console stopped after "
         "2048 of 10000 bytes\n",
         true},
        {"create", "request C 0 100 stall 0\ndata_pattern\n",
         "ferrule: PCDRV create dropped: the console stopped after 0 of 100 bytes\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        host_dir served;
        write_file(served.file("log.bin"), test_pattern(10000, 4));
        const std::string program = name_request('O', 2, "log.bin") + c.request +
                                    "text \"gave up\\n\"\n"
                                    "hex 10 41 42\n" // an escape byte that leads no frame
                                    "text \"still here\\n\"\n"
                                    "request S 0x02000002 0\n" // the file's length
                                    "text \"done\\n\"\n";
        console.scenario("program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        // Unanswered, the console waits for its reply: the run is ended once it is printed.
        options.stop_when_output_has = c.served ? "done\n" : unserved;
        const auto run_result =
            run_via({"-c", "-p", served.path, "--timeout", STALL_TIMEOUT_MS}, console, options);
        EXPECT_FALSE(run_result.timed_out);
        EXPECT_EQ(run_result.err, c.err);
        if (c.served) {
            EXPECT_EQ(run_result.out, banner() + "gave up\n\x10"
                                                 "ABstill here\ndone\n");
            EXPECT_EQ(replies(console),
                      (std::vector<std::string>{"00000002", "none", hex8(10000)}));
        } else {
            EXPECT_EQ(run_result.out.substr(0, banner().size() + unserved.size()),
                      banner() + unserved);
            EXPECT_EQ(replies(console), (std::vector<std::string>{"00000002", "none"}));
        }
    }
}

// Seeks answer positions that fit 32 bits only: past them the answer is the failure
// one, and the file stays where it was, so that a write after it lands there.
TEST(PcdrvSeek, APositionPastFourGigabytesIsRefused) {
    console_dir console;
    host_dir served;
    const std::string program = name_request('C', 0, "s.bin") +     // 2
                                "request W 2 5\ndata \"hello\"\n" + // 5
                                "request S 2 0x7FFFFFFF\n"          // 0x7FFFFFFF
                                "request S 0x01000002 0x7FFFFFFF\n" // 0xFFFFFFFE
                                "request S 0x01000002 1\n"          // the failure answer itself
                                "request S 0x01000002 12\n"         // 4 GiB + 10
                                "request S 0x01000002 0\n"          // 0xFFFFFFFE still
                                "request S 0x07000002 -3\n"         // from the end: 2
                                "request S 0x01000002 0\n"          // 2
                                "request W 2 3\ndata \"abc\"\n"     // 3
                                "text \"done\\n\"\n";
    run_session(console, served.path, program);
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000002", "00000005", "7fffffff", "fffffffe", FAILED,
                                        FAILED, "fffffffe", "00000002", "00000002", "00000003"}));
    EXPECT_EQ(file_text(served.file("s.bin")), "heabc");
    EXPECT_EQ(fs::file_size(served.file("s.bin")), 5u);
}

} // namespace
