// The command line, the adapter's life and the exit statuses, through the shipped binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/cli_test_util.h"

namespace {

// A refusal goes to standard output, after the banner, and standard error stays empty. The adapter
// log must hold no call at all: "new" would show up in it too, so this run makes no adapter
// context either.
TEST(CommandLine, NoArgumentsPrintsUsage) {
    console_dir console;
    const auto run = run_ferrule({}, console);
    EXPECT_EQ(run.out, banner() + "No file specified.\n" + usage_text());
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(adapter_ops(console).empty());
}

// A refused command line is answered from the line alone: with no adapter
// plugged in, the answer is the same, and nothing is opened.
TEST(CommandLine, RefusedLinesNeverTouchTheAdapter) {
    host_dir host;
    // The file has to exist for the last case, where -p names it: a missing path would be refused
    // with "No such file or directory" instead of "Not a directory".
    write_file(host.file("plain.bin"), {1});
    const struct {
        std::vector<std::string> args;
        // What follows the banner. The usage text is part of the expectation case by case, since a
        // missing command and an unusable served directory are answered without it.
        std::string out;
    } cases[] = {
        {{}, "No file specified.\n" + usage_text()},
        {{"-s"}, "Option -s needs a value after it\n" + usage_text()},
        {{"-u", "-f", "missing.bin"}, "File 'missing.bin' not found !\n" + usage_text()},
        {{"-u", "-f", host.file("plain.bin"), "-a", "zz"}, "Wrong address 'zz'\n" + usage_text()},
        {{"-d", "-f", host.file("out.bin"), "-s", "64k"}, "Wrong size '64k'\n" + usage_text()},
        {{"-d", "-f", host.file("out.bin")}, "No size specified.\n" + usage_text()},
        {{"-f", host.file("plain.bin")}, "No command specified.\n"},
        {{"-r", "-p", host.file("plain.bin")},
         "Unable to serve files from '" + host.file("plain.bin") + "': Not a directory\n"},
    };
    // Both scenarios share one expected output, so a refusal that looked for the adapter first
    // would show up under "adapter absent" as a different text or status.
    for (const char *scenario : {"", "adapter absent\n"}) {
        for (const auto &c : cases) {
            // A new console for each run keeps its logs to that run alone, which the empty adapter
            // log below depends on.
            console_dir console;
            console.scenario(scenario);
            const auto run = run_ferrule(c.args, console);
            EXPECT_EQ(run.out, banner() + c.out) << scenario << c.out;
            EXPECT_EQ(run.err, "") << c.out;
            EXPECT_EQ(run.status, 2) << c.out;
            EXPECT_TRUE(adapter_ops(console).empty()) << c.out;
        }
    }
    // Two of the download cases name out.bin. A refused download must not leave even an empty file
    // behind, and one check after the loops covers every run.
    EXPECT_FALSE(std::filesystem::exists(host.file("out.bin")));
}

// A served directory that cannot be used is noticed before anything is sent,
// so the console's files never land somewhere else.
TEST(CommandLine, PcdrvDirectoryIsCheckedBeforeTheAction) {
    host_dir host;
    write_file(host.file("in.bin"), {1, 2, 3, 4});
    std::filesystem::create_directory(host.file("locked"));
    // Read permission without execute permission lets the owner list the directory but not enter
    // it, which is what brings out "Permission denied".
    std::filesystem::permissions(host.file("locked"), std::filesystem::perms::owner_read);
    const struct {
        std::string dir, reason;
    } cases[] = {
        {"/nonexistent/served", "No such file or directory"},
        {host.file("in.bin"), "Not a directory"},
        {host.file("locked"), "Permission denied"},
    };
    for (const auto &c : cases) {
        if (c.reason == "Permission denied" && geteuid() == 0) continue; // root enters anything
        console_dir console;
        // Everything but the directory is in order here, so the refusal can only come from -p.
        // Although -c is read before it, the run does not attach to the console, unlike the
        // refusals further down that still do.
        const auto run = run_ferrule({"-u", "-f", host.file("in.bin"), "-c", "-p", c.dir}, console);
        EXPECT_EQ(run.out,
                  banner() + "Unable to serve files from '" + c.dir + "': " + c.reason + "\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
    // Gives the owner full rights again before `host` goes out of scope. The checks above are
    // EXPECTs, which do not leave the function when they fail, so this line is still reached.
    std::filesystem::permissions(host.file("locked"), std::filesystem::perms::owner_all);
}

TEST(CommandLine, RefusalsPrintTheirMessageAndUsage) {
    // The values sit at the edges of what is accepted: 1000 + 25 is 1025, one past the 1024 units
    // of a line; 2147483648 is one more than a signed 32-bit integer holds; 4294967297 cut to 32
    // bits would be 1; 123456789 read as hex needs 33 bits. An "0x" without digits and an empty
    // size are refused as well, not taken as 0.
    const struct {
        std::vector<std::string> args;
        std::string message;
        // Whether the usage text follows the message. In this table only the missing command goes
        // without it.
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
        {{"-u", "word", "-f", "file"},
         "Argument 'word' is neither an option nor an option's value\n",
         true},
        {{"-u"}, "No file specified.\n", true},
        {{"-r", "-u"}, "No file specified.\n", true},
        {{"-r", "-v", "0", "0", "4", "4"}, "No file specified.\n", true},
        {{"-f", "file"}, "No command specified.\n", false},
        {{"-u", "-f", "file", "-a", "0x"}, "Wrong address '0x'\n", true},
        {{"-u", "-f", "file", "-a", "123456789"}, "Wrong address '123456789'\n", true},
        {{"-d", "-f", "out", "-s", "64k"}, "Wrong size '64k'\n", true},
        {{"-d", "-f", "out", "-s", ""}, "Wrong size ''\n", true},
        {{"-v", "0", "0", "4x", "4", "-f", "x.png"},
         "VRAM coordinates must be within 1024x512 !\n",
         true},
        {{"-u", "-f"}, "Option -f needs a value after it\n", true},
        {{"-d", "-f", "out", "-a"}, "Option -a needs a value after it\n", true},
        {{"-d", "-f", "out", "-s"}, "Option -s needs a value after it\n", true},
        // A refusal ends the loop, so a later "-c" is never read.
        {{"-s", "0", "-c"}, "Wrong size '0'\n", true},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(run.out, banner() + c.message + (c.usage ? usage_text() : ""));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

// A refused reset frame is sent once more on the same open adapter: the expected calls show one
// flush and no reopen between the tries. Success on the second try leaves no trace in the output,
// and two refusals end the run before the reopen that follows a reset.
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
        // The count includes refused frames: in the first case frame 1 is refused and frame 2 gets
        // through, which makes 2. In the second case it also shows that there is no third try.
        EXPECT_EQ(frames_sent(console).size(), 2u) << c.scenario;
        EXPECT_EQ(adapter_ops(console), c.ops) << c.scenario;
    }
}

TEST(CommandLine, LaterModeReplacesEarlierOne) {
    console_dir console;
    const std::string dir = make_temp_dir();
    const std::string input = dir + "/in.bin", output = dir + "/out.bin";
    write_file(input, {1, 2, 3, 4, 5, 6, 7, 8});

    // The address is given without 0x here and with it in the next run; both are read as hex and
    // printed as 0x80011000.
    auto run = run_ferrule({"-d", "-u", "-f", input, "-a", "80011000"}, console);
    EXPECT_EQ(run.out, banner() + "Uploading 8 bytes to 0x80011000...\n" + progress_lines(8));
    EXPECT_EQ(run.err, "ferrule: -d and -u both name an action; the last one, -u, runs\n");
    EXPECT_EQ(run.status, 0);

    // This must run second and on the same console, because it downloads the 8 bytes that the
    // upload left at 0x80011000. Had the earlier -u won, the run would have looked for out.bin,
    // which does not exist yet.
    run = run_ferrule({"-u", "-d", "-f", output, "-s", "8", "-a", "0x80011000"}, console);
    EXPECT_EQ(run.out, banner() + "Downloading 8 bytes from 0x80011000...\n" + progress_lines(8));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(output), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    remove_tree(dir);
}

// Once -c has been read, a later mistake on the line does not stop the run from attaching: the
// message is printed without the usage text, then the console's own output follows.
TEST(CommandLine, ConsoleAfterRefusalOrMissingFilePrintsConsoleText) {
    const struct {
        std::vector<std::string> args;
        std::string before;
    } cases[] = {
        {{"-c"}, ""}, // attaching alone is no mistake
        {{"-c", "-s", "0"}, "Wrong size '0'\n"},
        {{"-c", "-p"}, "Option -p needs a value after it\n"},
        {{"-c", "-u"}, "No file specified.\n"},
        {{"-c", "-u", "-f", "/nonexistent/in.bin"}, "File '/nonexistent/in.bin' not found !\n"},
        {{"-c", "-d", "-s", "16", "-f", "/nonexistent/out.bin"},
         "Unable to write '/nonexistent/out.bin': No such file or directory\n"},
        {{"-c", "-f", "x"}, "No command specified.\n"},
        {{"-c", "--verfy"}, "Unknown option --verfy: did you mean --verify?\n"},
        {{"-cx"}, "Unknown option -x in -cx\n"},
        {{"-c", "word"}, "Argument 'word' is neither an option nor an option's value\n"},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("program program.txt\nprogram_starts open\n");
        // The doubled backslash puts the two characters \n inside the script's quotes, while the
        // single one ends a script line. The program is thus three lines: a text, a pause and a
        // text.
        const std::string program =
            "text \"hello from the console\\n\"\npause\ntext \"still here\\n\"\n";
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        // An attached session has no end of its own here, so the run is stopped once the program's
        // last text has appeared. By then all the output compared below has been printed.
        options.stop_when_output_has = "still here\n";
        const auto run = run_ferrule(c.args, console, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.out, banner() + c.before + "hello from the console\nstill here\n");
        // 128 + 15 is 143, which replaces the 2 that the same mistakes give without -c.
        EXPECT_EQ(run.status, 128 + 15); // SIGTERM ends the console in order
    }
}

// A run that failed before the console ends with 1 however the session ends,
// so that a script still sees the failure.
TEST(CommandLine, ConsoleAfterAFailedActionEndsWithOne) {
    host_dir host;
    write_file(host.file("in.bin"), test_pattern(100));
    console_dir console;
    // The program keeps the console busy, so the upload's frame goes unanswered until
    // the host gives up (200 ms: 13 empty reads of 16 ms); then the program speaks.
    console.scenario("program program.txt\nprogram_starts open\n");
    std::string program;
    // The pauses come before the text so that the host gives up first: the expected output has
    // "USB error." ahead of "still here".
    for (int i = 0; i < 20; ++i)
        program += "pause\n";
    program += "text \"still here\\n\"\n";
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.stop_when_output_has = "still here\n";
    const auto run =
        run_ferrule({"-u", "-f", host.file("in.bin"), "--timeout", "200", "-c"}, console, options);
    EXPECT_FALSE(run.timed_out);
    // No -a is given, so the upload goes to the default address, 0x80010000. No progress lines are
    // expected, as the first frame already goes unanswered.
    EXPECT_EQ(run.out,
              banner() + "Uploading 100 bytes to 0x80010000...\n\nUSB error.\nstill here\n");
    // The session is stopped in the same way as in the test before, which gave 143; the failed
    // upload's 1 takes precedence over it.
    EXPECT_EQ(run.status, 1);
}

} // namespace
