// How a command line may be written, through the shipped binary: the lines that always
// worked keep their meaning, and the ways getopt_long allows (letters sharing a dash,
// values attached, "--name=value", names cut short, "--") mean the same run. An
// option ferrule does not have, or a word that is no option, refuses the line.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

// Each group's first line is one that always worked, with what it has always printed;
// every other line of the group must make the very same run: same output, same status,
// same frames sent.
TEST(OptionForms, EveryWayOfWritingALineMakesTheSameRun) {
    host_dir host;
    const std::string exe = host.file("g.exe"), in = host.file("in.bin"),
                      out = host.file("out.bin"), png = host.file("s.png");
    write_file(exe, make_psexe(0x80030000, 100, 100));
    write_file(in, test_pattern(8));
    const struct {
        std::string out;
        std::vector<std::vector<std::string>> lines;
    } groups[] = {
        {"Resetting the PS1...\n",
         {{"-r"}, {"-rfoo"}, {"-r", "--"}, {"--reset"}, {"-r", "-f", "x", "--"}}},
        {"Resetting the PS1...\nUploading 100 bytes to 0x80030000...\n" + progress_lines(100) +
             "\nExecuting...\n" + progress_lines(60),
         {{"-r", "-e", "-f", exe},
          {"-re", "-f", exe},
          {"-ref", exe},
          {"-ref" + exe},
          {"--reset", "--execute", "--file=" + exe}}},
        {"Uploading 8 bytes to 0x80140000...\n" + progress_lines(8),
         {{"-u", "-f", in, "-a", "0x80140000"},
          {"-uf", in, "-a0x80140000"},
          {"-f" + in, "-u", "--address=80140000"},
          {"--up", "--fi", in, "--addr", "0x80140000"}}},
        {"Downloading 16 bytes from 0x80140000...\n" + progress_lines(16),
         {{"-d", "-f", out, "-a", "0x80140000", "-s", "16"},
          {"-df" + out, "-a0x80140000", "-s16"},
          {"--download", "--file=" + out, "--size=0x10", "--address", "0x80140000"}}},
        {"Downloading VRAM from coordinate 1,2 of size 3,1...\n"
         "Downloading line 1 of 1...\n" +
             progress_lines(6) + "Saving to PNG image: " + png + "\n",
         {{"-v", "1", "2", "3", "1", "-f", png},
          {"-f" + png, "-v1", "2", "3", "1"},
          {"-rv", "1", "2", "3", "1", "-f", png, "-r"},
          {"--vram=1", "2", "3", "1", "--file", png}}},
    };
    for (const auto &group : groups) {
        std::vector<std::string> first_frames;
        for (const auto &line : group.lines) {
            console_dir console;
            const auto run = run_ferrule(line, console);
            // "-rv" resets first: the same capture after the reset's line.
            const bool resets_too = line[0] == "-rv";
            EXPECT_EQ(run.out, banner() + (resets_too ? "Resetting the PS1...\n" : "") + group.out)
                << joined(line);
            // A reset alone has no use for a file, and says so.
            const bool resets_with_a_file = line == std::vector<std::string>{"-rfoo"} ||
                                            line == std::vector<std::string>{"-r", "-f", "x", "--"};
            EXPECT_EQ(run.err, resets_with_a_file
                                   ? "ferrule: -f ignored: no operation reads or writes a file\n"
                                   : "")
                << joined(line);
            EXPECT_EQ(run.status, 0) << joined(line);
            auto frames = frames_sent(console);
            if (resets_too) frames.erase(frames.begin());
            if (&line == &group.lines.front())
                first_frames = frames;
            else
                EXPECT_EQ(frames, first_frames) << joined(line);
        }
    }
    EXPECT_EQ(read_file(out).size(), 16u);
}

// Refused with status 2 from the line alone: the adapter is never looked for, so
// nothing is opened, sent or logged by the console.
TEST(OptionForms, UnknownOptionsAndStrayWordsAreRefusedBeforeTheAdapter) {
    host_dir host;
    const std::string rom = host.file("rom.bin");
    write_file(rom, test_pattern(300));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x", "-r"}, "Unknown option -x\n"},
        {{"-rx"}, "Unknown option -x in -rx\n"},
        {{"-r", "-Z"}, "Unknown option -Z\n"},
        {{"--verbose", "-r"}, "Unknown option --verbose\n"},
        {{"--adaptor=B", "-w", "-f", rom}, "Unknown option --adaptor: did you mean --adapter?\n"},
        {{"-w", "-f", rom, "--verfy"}, "Unknown option --verfy: did you mean --verify?\n"},
        {{"-r", "--ver"}, "Ambiguous option --ver: --verify or --version?\n"},
        {{"--reset=1"}, "Option --reset takes no value\n"},
        {{"-e", "game.exe"}, "Argument 'game.exe' is neither an option nor an option's value\n"},
        // A word that names a file is likely one whose -f was left out; a directory is not.
        {{"-e", rom},
         "Argument '" + rom + "' is neither an option nor an option's value: did you mean -f " +
             rom + "?\n"},
        {{"-e", host.path},
         "Argument '" + host.path + "' is neither an option nor an option's value\n"},
        {{"-r", "--", "-c"}, "Argument '-c' is neither an option nor an option's value\n"},
        {{"-r", "-"}, "Argument '-' is neither an option nor an option's value\n"},
        // A refusal ends the reading: a "-c" after it is never read.
        {{"--verfy", "-c"}, "Unknown option --verfy: did you mean --verify?\n"},
    };
    for (const char *scenario : {"", "adapter absent\n"}) {
        for (const auto &c : cases) {
            console_dir console;
            console.scenario(scenario);
            const auto run = run_ferrule(c.args, console);
            EXPECT_EQ(run.out, banner() + c.message + usage_text()) << joined(c.args);
            EXPECT_EQ(run.err, "") << joined(c.args);
            EXPECT_EQ(run.status, 2) << joined(c.args);
            EXPECT_TRUE(adapter_ops(console).empty()) << joined(c.args);
            EXPECT_FALSE(console.exists("events.log")) << joined(c.args);
        }
    }
}

// The usage text answers a slip on the command line; a file that is there but cannot
// be used, or a run that fails, says what went wrong and stops there.
TEST(OptionForms, UsageFollowsCommandLineRefusalsOnly) {
    host_dir host;
    write_file(host.file("short.exe"), test_pattern(100));
    write_file(host.file("not.exe"), test_pattern(4000));
    write_file(host.file("in.bin"), test_pattern(8));
    std::filesystem::create_directory(host.file("dir"));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"-u"}, 2},
        {{"-s", "0"}, 2},
        {{"-u", "-f", host.file("missing.bin")}, 2},
        {{"--bogus"}, 2},
        {{"word"}, 2},
        {{"-u", "-f", host.file("dir")}, 1},
        {{"-e", "-f", host.file("short.exe")}, 1},
        {{"-e", "-f", host.file("not.exe")}, 1},
        {{"-e", "-f", host.file("not.exe"), "--exe", host.file("o.exe")}, 1},
        {{"-u", "-f", host.file("in.bin")}, 1},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("refuse_frame 1\n");
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.status, c.status) << joined(c.args);
        EXPECT_EQ(run.out.find("Usage:") != std::string::npos, c.status == 2)
            << joined(c.args) << run.out;
        if (c.status == 2) {
            EXPECT_EQ(run.out.substr(run.out.size() - usage_text().size()), usage_text())
                << joined(c.args);
        }
    }
}

} // namespace
