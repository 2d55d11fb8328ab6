// The command line, the adapter's life and the exit statuses, through the shipped binary.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

TEST(CommandLine, NoArgumentsPrintsUsage) {
    console_dir console;
    const auto run = run_ferrule({}, console);
    EXPECT_EQ(run.out, banner() + "No file specified.\n" + usage_text());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(adapter_ops(console),
              (std::vector<std::string>{"new", "open", "flush", "close", "free"}));
}

TEST(CommandLine, AbsentAdapterFailsWithLibftdiText) {
    console_dir console;
    console.scenario("adapter absent\n");
    for (const auto &args : {std::vector<std::string>{}, {"-r"}, {"-u", "-f", "x"}}) {
        const auto run = run_ferrule(args, console);
        EXPECT_EQ(run.out, banner());
        EXPECT_EQ(run.err, "Unable to open USB device: -3 (device not found)\n");
        EXPECT_EQ(run.status, 1);
    }
}

TEST(CommandLine, RefusalsPrintTheirMessageAndUsage) {
    const struct {
        std::vector<std::string> args;
        std::string message;
        bool usage;
    } cases[] = {
        {{"-s", "0", "-d", "-f", "out"}, "Wrong size '0'\n", true},
        {{"-d", "-f", "out", "-s", "abc"}, "Wrong size 'abc'\n", true},
        {{"-d", "-f", "out", "-s", "-5"}, "Wrong size '-5'\n", true},
        // Past 31 bits: not wrapped round to a small size.
        {{"-d", "-f", "out", "-s", "4294967297"}, "Wrong size '4294967297'\n", true},
        {{"-d", "-f", "out", "-s", "2147483648"}, "Wrong size '2147483648'\n", true},
        {{"-v", "1000", "0", "25", "1", "-f", "x.png"},
         "VRAM coordinates must be within 1024x512 !\n",
         true},
        {{"-v", "0", "-1", "1", "1", "-f", "x.png"},
         "VRAM coordinates must be within 1024x512 !\n",
         true},
        {{"-v", "0", "0", "1024"}, "VRAM command needs x y w h parameters following -v\n", true},
        {{"-f", "x.png", "-v", "0", "0", "0", "10"},
         "VRAM width and height must be at least 1 !\n",
         true},
        {{"-f", "x.png", "-v", "5", "5", "10", "-3"},
         "VRAM width and height must be at least 1 !\n",
         true},
        {{"-u", "word", "-f", "file"}, "", true},
        {{"-u"}, "No file specified.\n", true},
        {{"-r", "-u"}, "No file specified.\n", true},
        {{"-r", "-v", "0", "0", "4", "4"}, "No file specified.\n", true},
        {{"-f", "file"}, "No command specified.\n", false},
        {{"-u", "-f"}, "Option -f needs a value after it\n", true},
        {{"-d", "-f", "out", "-a"}, "Option -a needs a value after it\n", true},
        {{"-d", "-f", "out", "-s"}, "Option -s needs a value after it\n", true},
        // A refusal ends the loop, so a later "-c" is never read.
        {{"-s", "0", "-c"}, "Wrong size '0'\n", true},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        std::string joined;
        for (const auto &arg : c.args)
            joined += arg + " ";
        EXPECT_EQ(run.out, banner() + c.message + (c.usage ? usage_text() : "")) << joined;
        EXPECT_EQ(run.status, 2) << joined;
        EXPECT_EQ(frames_sent(console), std::vector<std::string>{}) << joined;
    }
}

TEST(CommandLine, ResetAloneClosesAndReopensTheAdapter) {
    console_dir console;
    const auto run = run_ferrule({"-r"}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(frames_sent(console), std::vector<std::string>{"52000000000000000"
                                                             "09b"});
    // No flush after the reopening.
    EXPECT_EQ(adapter_ops(console),
              (std::vector<std::string>{"new", "open", "flush", "close", "open", "close", "free"}));
    EXPECT_NE(console.read_text("events.log").find("restart"), std::string::npos);
}

TEST(CommandLine, ResetWithExtraLettersAndUnknownOptionsAreTolerated) {
    console_dir console;
    const auto run = run_ferrule({"-rx", "-Z", "-9", "--", "-"}, console);
    EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
    EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, ResetIsTriedTwice) {
    const struct {
        const char *scenario;
        std::string out;
        int status;
        std::vector<std::string> ops;
    } cases[] = {
        {"refuse_frame 1\n",
         "Resetting the PS1...\n",
         0,
         {"new", "open", "flush", "close", "open", "close", "free"}},
        {"refuse_frame 1\nrefuse_frame 2\n",
         "Resetting the PS1...\n\nUSB error.\n",
         1,
         {"new", "open", "flush", "close", "free"}},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario(c.scenario);
        const auto run = run_ferrule({"-r"}, console);
        EXPECT_EQ(run.out, banner() + c.out) << c.scenario;
        EXPECT_EQ(run.status, c.status) << c.scenario;
        EXPECT_EQ(frames_sent(console).size(), 2u) << c.scenario;
        EXPECT_EQ(adapter_ops(console), c.ops) << c.scenario;
    }
}

TEST(CommandLine, AdapterFailuresAroundTheResetExitWithOne) {
    const struct {
        const char *scenario;
        std::string err;
    } cases[] = {
        {"open_fails 2\n", "Unable to open USB device: -3 (device not found)\n"},
        {"open_fails 2 -4\n", "Unable to open USB device: -4 (libusb_open() failed)\n"},
        {"open_fails 2 -7\n", "Unable to open USB device: -7 (set baudrate failed)\n"},
        {"close_fails 1\n", "Unable to close USB device: -1 (all fine)\n"},
        {"close_fails 2\n", "Unable to close USB device: -1 (all fine)\n"},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario(c.scenario);
        const auto run = run_ferrule({"-r"}, console);
        EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n") << c.scenario;
        EXPECT_EQ(run.err, c.err) << c.scenario;
        EXPECT_EQ(run.status, 1) << c.scenario;
    }
}

TEST(CommandLine, LaterModeReplacesEarlierOne) {
    console_dir console;
    const std::string dir = make_temp_dir();
    const std::string input = dir + "/in.bin", output = dir + "/out.bin";
    write_file(input, {1, 2, 3, 4, 5, 6, 7, 8});

    auto run = run_ferrule({"-d", "-u", "-f", input, "-a", "80011000"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 8 bytes to 0x80011000...\n8 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);

    run = run_ferrule({"-u", "-d", "-f", output, "-s", "8", "-a", "0x80011000"}, console);
    EXPECT_EQ(run.out, banner() + "Downloading 8 bytes from 0x80011000...\n8 bytes remaining...\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(output), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    remove_tree(dir);
}

TEST(CommandLine, ConsoleAfterRefusalOrMissingFilePrintsConsoleText) {
    const struct {
        std::vector<std::string> args;
        std::string before;
    } cases[] = {
        {{"-c"}, "No file specified.\n"},
        {{"-c", "-s", "0"}, "Wrong size '0'\n"},
        {{"-c", "-p"}, "Option -p needs a value after it\n"},
        {{"-c", "-p", "/nonexistent/served"},
         "No file specified.\nUnable to serve files from '/nonexistent/served': No such file or "
         "directory\n"},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("program program.txt\nprogram_starts open\n");
        const std::string program =
            "text \"hello from the console\\n\"\npause\ntext \"still here\\n\"\n";
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        options.stop_when_output_has = "still here\n";
        const auto run = run_ferrule(c.args, console, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.out, banner() + c.before + "hello from the console\nstill here\n");
        EXPECT_EQ(run.status, 128 + 15); // SIGTERM ends the console in order
    }
}

} // namespace
