// Options the run does nothing with are named in a warning, and the run goes on as
// without them: the same frames, the same status.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

// The code, address and count of each frame sent, without its CRC byte.
std::vector<std::string> frames_without_crc(const console_dir &console) {
    // Each entry is the hex text of one frame, and the order is the order of sending, so comparing
    // the whole list also catches an extra, missing or swapped frame.
    std::vector<std::string> frames = frames_sent(console);
    // Two hex digits of code, eight of address and eight of count make 18: "558001000000000064" is
    // 55 ('U'), address 80010000, count 0x64, the 100 bytes of in.bin. Cutting the CRC off keeps
    // the table independent of the payload's content.
    for (auto &frame : frames)
        frame = frame.substr(0, 18);
    return frames;
}

// Runs each command line against its own console and compares the warnings, the status and the
// frames. The frames are the proof that an option was ignored: with "-s 16" the upload still
// counts 0x64 bytes, not 0x10.
TEST(IgnoredOptions, EachIsNamedWithTheReasonAndChangesNothing) {
    host_dir host;
    const std::string in = host.file("in.bin"), exe = host.file("g.exe"), png = host.file("s.png");
    write_file(in, test_pattern(100));
    // The load address here is what the "-e" case expects in its 'U' frame, 80030000, although
    // "-a" names 80100000. The count there is 0x64 because the PS-EXE header is not part of the
    // upload.
    write_file(exe, make_psexe(0x80030000, 100, 100));
    const struct {
        std::vector<std::string> line;
        // Compared with the whole of stderr, so the order of the warnings counts, and an empty
        // string demands that nothing is warned of.
        std::string err;
        std::vector<std::string> frames; // code, address and count of each frame
    } cases[] = {
        {{"-u", "-f", in, "-s", "16"},
         "ferrule: -s ignored by -u: the whole file is sent\n",
         {"558001000000000064"}},
        {{"-u", "-f", in, "--size=16", "-s", "8"},
         "ferrule: --size ignored by -u: the whole file is sent\n",
         {"558001000000000064"}},
        {{"-w", "-f", in, "-s", "16"},
         "ferrule: -s ignored by -w: the whole file is sent\n",
         {"558001000000000064", "468001000000000001"}},
        {{"-e", "-f", exe, "-a", "80100000"},
         "ferrule: -a ignored by -e: a PS-EXE loads where its header says\n",
         {"558003000000000064", "45000000000000003c"}},
        {{"-v", "0", "0", "1", "1", "-f", png, "-a", "80100000", "-s", "4"},
         "ferrule: -a ignored by -v: the rectangle says where\n"
         "ferrule: -s ignored by -v: the rectangle says how much\n",
         {"448002000000000002"}},
        {{"-r", "-a", "80100000", "-s", "4"},
         "ferrule: -a ignored: nothing is sent or read\nferrule: -s ignored: nothing is read\n",
         {"520000000000000000"}},
        {{"-r", "--settle", "50", "--verify"},
         "ferrule: --settle ignored: it goes with --watch\n"
         "ferrule: --verify ignored: this run uploads nothing to check\n",
         {"520000000000000000"}},
        {{"-r", "--grace", "50"},
         "ferrule: --grace ignored: it goes with --until or --tap\n",
         {"520000000000000000"}},
        {{"-u", "-f", in, "--reset-wait", "0"},
         "ferrule: --reset-wait ignored: nothing resets the console\n",
         {"558001000000000064"}},
        {{"-r", "--reset-wait", "0"},
         "ferrule: --reset-wait ignored: no command follows the reset\n",
         {"520000000000000000"}},
        {{"-r", "-u", "-f", in, "--reset-wait", "0"},
         "",
         {"520000000000000000", "558001000000000064"}},
        // What the operation uses is not warned of.
        {{"-d", "-f", host.file("out.bin"), "-a", "80180000", "-s", "16", "--verify"},
         "ferrule: --verify ignored: this run uploads nothing to check\n",
         {"448018000000000010"}},
        {{"-u", "-f", in, "-a", "80180000", "--verify", "--timeout", "100"},
         "",
         {"558018000000000064", "448018000000000064"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.line));
        // A new console for each case, so the frames read back belong to this run alone.
        console_dir console;
        const auto run = run_ferrule(c.line, console);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(frames_without_crc(console), c.frames);
    }
}

// "--exe" writes a file and sends nothing: the link's options are idle there.
TEST(IgnoredOptions, ExeFileLeavesTheLinksOptionsIdle) {
    host_dir host;
    const std::string exe = host.file("g.exe");
    write_file(exe, make_psexe(0x80030000, 100, 100));
    console_dir console;
    // The link's options and "-a" are ignored for different reasons, so one run has to give both
    // wordings.
    const auto run = run_ferrule({"-e", "-f", exe, "--exe", host.file("o.exe"), "--timeout", "100",
                                  "--fast", "-a", "80100000"},
                                 console);
    EXPECT_EQ(run.err, "ferrule: --timeout ignored by --exe: nothing is sent to the console\n"
                       "ferrule: --fast ignored by --exe: nothing is sent to the console\n"
                       "ferrule: -a ignored by --exe: a PS-EXE loads where its header says\n");
    EXPECT_EQ(run.status, 0);
    // An identical copy shows that "-a" did not reach the header either.
    EXPECT_EQ(read_file(host.file("o.exe")), read_file(exe));
    EXPECT_TRUE(adapter_ops(console).empty());
}

} // namespace
