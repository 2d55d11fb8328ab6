// The demo's pieces through the shipped binary: the sample PS-EXE runs, and the
// demo's program prints its text and moves files through PCDRV both ways.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/cli_test_util.h"
#include "support/pcdrv_log.h"

namespace {

// Both tests build the sample PS-EXE with MAKE_SAMPLE_EXE. One checks its header fields; the other
// has ferrule upload and execute it, after which the virtual console plays the DEMO_PROGRAM script
// and its file requests are served from a host directory. What the console received is then
// compared with the executable and the served files.
std::string text_of(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(Demo, SampleExeHasTheHeaderALoaderReads) {
    host_dir work;
    const std::string exe = work.file("sample.exe");
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE_EXE) + " " + exe).c_str()), 0);
    const auto bytes = read_file(exe);
    // A 2048-byte header plus a 2048-byte body. Fatal on a mismatch, since the reads below index
    // up to offset 2051.
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(text_of(slice(bytes, 0, 8)), "PS-X EXE");
    EXPECT_EQ(get_le32(bytes, 16), 0x80010000u);   // initial PC
    EXPECT_EQ(get_le32(bytes, 24), 0x80010000u);   // load address
    EXPECT_EQ(get_le32(bytes, 28), 2048u);         // body size
    EXPECT_EQ(get_le32(bytes, 48), 0x801FFFF0u);   // stack
    // The jump's target field is 0x4000; times 4 that is 0x10000, and the top four address bits
    // come from the program counter, giving 0x80010000. The body's first instruction thus jumps to
    // itself.
    EXPECT_EQ(get_le32(bytes, 2048), 0x08004000u); // j 0x80010000
}

TEST(Demo, ProgramPrintsAndMovesFilesUntilInterrupted) {
    console_dir console;
    host_dir work;
    host_dir served;
    const std::string exe = work.file("sample.exe");
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE_EXE) + " " + exe).c_str()), 0);
    console.scenario("program program.txt\n");
    console.write("program.txt", read_file(DEMO_PROGRAM));
    const std::string greeting = "greetings from the host\n";
    write_file(served.file("demo-in.txt"), std::vector<uint8_t>(greeting.begin(), greeting.end()));

    run_options options;
    options.stop_when_output_has = "bye\n";
    // Signal 2 is SIGINT, hence the status 128 + 2 = 130 below.
    options.stop_signal = 2;
    const auto run = run_ferrule({"-e", "-f", exe, "-c", "-p", served.path}, console, options);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, banner() + "Uploading 2048 bytes to 0x80010000...\n" + progress_lines(2048) +
                           "\nExecuting...\n" + progress_lines(60) +
                           "hello from the PlayStation\n"
                           "writing demo-out.txt on the host\n"
                           "reading demo-in.txt from the host\n"
                           "bye\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 130);

    const auto exe_bytes = read_file(exe);
    EXPECT_EQ(console.read("exec_header.bin"), slice(exe_bytes, 16, 60));
    // RAM offset 0x10000 is load address 0x80010000 without its segment bits.
    EXPECT_EQ(slice(console.read("ram.bin"), 0x10000, 2048), slice(exe_bytes, 2048, 2048));
    // I, C, three W (49, 48, 39 bytes), c, O, R (24 of 64 bytes), c.
    EXPECT_EQ(replies(console),
              (std::vector<std::string>{"00000000", "00000002", "00000031", "00000030", "00000027",
                                        "00000000", "00000002", "00000018", "00000000"}));
    EXPECT_EQ(text_of(read_file(served.file("demo-out.txt"))),
              "line 1: written by the PlayStation through PCDRV\n"
              "line 2: the host keeps each write as it arrives\n"
              "line 3: and closes the file when asked\n");
    auto received = std::vector<uint8_t>(greeting.begin(), greeting.end());
    // The program asks for 64 bytes but the file has 24, so the remaining 40 are expected as
    // zeros.
    received.resize(64, 0);
    EXPECT_EQ(console.read("pcdrv.8.bin"), received);
}

} // namespace
