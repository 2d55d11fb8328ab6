// "-q"/"--quiet": no banner, no notes, no progress; what went wrong, and a session's
// console text, are still said where they always are.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

TEST(Quiet, ASuccessfulRunSaysNothing) {
    host_dir host;
    // The size matters further down: the download at the end asks for exactly these 5000 bytes.
    const auto payload = test_pattern(5000, 18);
    write_file(host.file("in.bin"), payload);
    write_file(host.file("game.exe"), make_psexe(0x80140000, 3000, 3000));
    // Both spellings of the option are tried, ahead of the action and after it, over an upload, a
    // reset with execute, a VRAM image and a PS-EXE written to a file.
    const std::vector<std::string> lines[] = {
        {"-q", "-u", "-f", host.file("in.bin"), "-a", "80140000", "--verify"},
        {"-r", "-e", "-f", host.file("game.exe"), "--quiet", "--verify"},
        {"-q", "-v", "0", "0", "8", "8", "-f", host.file("shot.png")},
        {"--quiet", "-e", "-f", host.file("game.exe"), "--exe", host.file("out.exe")},
    };
    for (const auto &args : lines) {
        SCOPED_TRACE(args[1]);
        // A fresh console for each run, so no line depends on what an earlier one left in memory.
        console_dir console;
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    // With the data on standard output, there is only the data.
    console_dir console;
    // Neither this run nor the download names an address, so both use the default one, and the
    // same console must serve both for the bytes to come back.
    const auto upload = run_ferrule({"-q", "-u", "-f", host.file("in.bin")}, console);
    // Fatal, since the comparison below means nothing if the payload never arrived.
    ASSERT_EQ(upload.status, 0);
    const auto download = run_ferrule({"-q", "-d", "-f", "-", "-s", "5000"}, console);
    EXPECT_EQ(download.out, std::string(payload.begin(), payload.end()));
    EXPECT_EQ(download.err, "");
    EXPECT_EQ(download.status, 0);
}

// Pads to two digits, so 10 gives "0x0A". The buffer has room for five digits and the terminator;
// snprintf would cut a longer value short.
std::string hex_byte(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

TEST(Quiet, AFailingRunStillSaysWhatWentWrong) {
    host_dir host;
    const auto sent = test_pattern(3000, 19);
    // The address is the upload's 0x80140000 plus 1023 (0x3FF). XOR with 0xFF flips all eight
    // bits, so a sent 0x12 would read back as 0xED, still two digits.
    write_file(host.file("in.bin"), sent);
    // The virtual console changes the first block's byte 1023 under a matching CRC-8.
    const std::string verify_failed = "\nVerify failed at 0x801403FF: " + hex_byte(sent[1023]) +
                                      " was sent, " + hex_byte(sent[1023] ^ 0xFFu) +
                                      " read back.\n";
    // Messages are split between the two streams, so each case gives both in full. Status 1 is a
    // run that failed, 2 a refused command line or input, and 0 a warning that stops nothing.
    const struct {
        const char *what;
        std::string scenario;
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {"link",
         "damage_to_host every\n",
         {"-q", "-d", "-f", host.file("out.bin"), "-s", "16"},
         "\nUSB error.\n",
         "",
         1},
        {"adapter",
         "adapter absent\n",
         {"--quiet", "-r"},
         "",
         "Unable to open USB device: -3 (device not found)\n",
         1},
        {"input",
         "",
         {"-q", "-u", "-f", host.file("missing")},
         "File '" + host.file("missing") + "' not found !\n",
         "",
         2},
        {"line", "", {"-q", "-s", "0"}, "Wrong size '0'\n", "", 2},
        {"warning",
         "",
         {"-q", "-r", "--verify"},
         "",
         "ferrule: --verify ignored: this run uploads nothing to check\n",
         0},
        {"verify",
         "damage_keeps_crc 1\n",
         {"-q", "-u", "-f", host.file("in.bin"), "-a", "80140000", "--verify"},
         verify_failed,
         "",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        console.scenario(c.scenario);
        const auto run = run_ferrule(c.args, console);
        // Whole-string comparison: a stray banner or progress line fails the case as surely as a
        // missing message.
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
    }
}

// The console's text is what a session is for, after a refusal too.
TEST(Quiet, ASessionStillPrintsTheConsolesText) {
    const struct {
        std::vector<std::string> args;
        // What must come ahead of the console's text: nothing, or the refusal of the size.
        std::string before;
    } cases[] = {
        {{"-q", "-c"}, ""},
        {{"-c", "--quiet", "-s", "0"}, "Wrong size '0'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        console_dir console;
        console.scenario("program program.txt\nprogram_starts open\n");
        const std::string program =
            "text \"hello from the console\\n\"\npause\ntext \"still here\\n\"\n";
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        // Must match the program's last text, as the run is stopped on seeing it; the pause before
        // it means the session has to outlast the first piece.
        options.stop_when_output_has = "still here\n";
        const auto run = run_ferrule(c.args, console, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.out, c.before + "hello from the console\nstill here\n");
        EXPECT_EQ(run.err, "");
        // 143, the conventional status for an end by SIGTERM (15). The refused line ends this way
        // too, rather than with 2, because its session was attached.
        EXPECT_EQ(run.status, 128 + 15);
    }
}

} // namespace
