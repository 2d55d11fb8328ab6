// A line that asks for a verdict (--until, --fail-on, --max-time, --grace) is run by CI:
// what cannot run ends it at once with its status, and never leaves a session that
// nothing decides; a --until match leaves the program time to finish what it does after.
#include <gtest/gtest.h>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"

namespace {

const std::string TALKING = "text \"session ran\\n\"\n";

void program_is(const console_dir &console, const std::string &scenario,
                const std::string &program) {
    console.scenario(scenario + "program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
}

// Refused before the adapter is opened, whatever "-c" came before the slip.
TEST(JudgedLine, ARefusalEndsItBeforeTheAdapterIsOpened) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-e", "-f", "nosuch.exe", "-c", "--until", "PASS", "--max-time", "120"},
         "File 'nosuch.exe' not found !\n"},
        {{"-c", "--unitl", "PASS"}, "Unknown option --unitl: did you mean --until?\n"},
        {{"-c", "-x", "--fail-on", "FAIL"}, "Unknown option -x\n"},
        {{"-c", "-f", "x.bin", "--max-time", "60"}, "No command specified.\n"},
        {{"-c", "-s", "0", "--grace", "100"}, "Wrong size '0'\n"},
        {{"-c", "--grace", "60001", "--until", "PASS"}, "Wrong grace time '60001'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        host_dir host;
        console_dir console;
        program_is(console, "wire_log on\n", TALKING);
        run_options options;
        options.working_directory = host.path;
        const auto run = expect_refused_unopened(c.args, console, c.message, options);
        EXPECT_EQ(run.out.find("session ran"), std::string::npos) << run.out;
    }
}

// A slip without a verdict asked for still attaches, as -c always has; a misspelt
// verdict option ("--unitl") asks for one.
TEST(JudgedLine, ARefusalWithoutAVerdictStillAttaches) {
    console_dir console;
    program_is(console, "", TALKING);
    run_options options;
    options.stop_when_output_has = "session ran\n";
    const auto run = run_ferrule({"-c", "-x"}, console, options);
    EXPECT_NE(run.out.find("session ran\n"), std::string::npos) << run.out;
}

class JudgedLineBoth : public through_transports {};

// A failed operation ends the line with its status; no session follows it.
TEST_P(JudgedLineBoth, AFailedOperationEndsItAtOnce) {
    host_dir host;
    write_file(host.file("in.bin"), std::vector<uint8_t>(100, 7));
    console_dir console;
    std::string busy;
    for (int i = 0; i < 20; ++i)
        busy += "pause\n";
    program_is(console, "", busy + TALKING);
    const auto run = run_via({"-u", "-f", host.file("in.bin"), "--timeout", "200", "-c", "--until",
                              "PASS", "--max-time", "120"},
                             console);
    EXPECT_EQ(run.out, banner() + "Uploading 100 bytes to 0x80010000...\n\nUSB error.\n");
    EXPECT_EQ(run.status, 1);
}

// What the program does after the line that matched is served until it falls quiet: its
// results file lands whole and its last text is shown; then the match decides.
TEST_P(JudgedLineBoth, TheResultsWrittenAfterTheMatchLand) {
    host_dir host;
    const std::string served = host.file("served");
    std::filesystem::create_directory(served);
    console_dir console;
    program_is(console, "",
               "text \"PASS\\n\"\n" + name_request('C', 0, "results.txt") +
                   "request W 2 12\ndata \"3 of 3 ok\\r\\n\\n\"\nrequest c 2 0\n"
                   "text \"results written\\n\"\n");
    const auto run = run_via(
        {"-c", "-p", served, "--until", "^PASS$", "--fail-on", "written", "--max-time", "60"},
        console);
    EXPECT_EQ(run.out, banner() + "PASS\nresults written\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(file_text(served + "/results.txt"), "3 of 3 ok\r\n\n");
}

RUN_THROUGH_BOTH_TRANSPORTS(JudgedLineBoth);

// --max-time while the program is still talking after the match keeps the match's
// verdict; --grace 0 ends the session on the matching line itself.
TEST(JudgedLine, TheGraceEndsByQuietOrTheDeadlineWithTheMatchsVerdict) {
    const struct {
        std::vector<std::string> args;
        std::string program;
        std::string out_ends;
        int status;
    } cases[] = {
        {{"--until", "PASS", "--grace", "0"}, "text \"PASS\\nmore\\n\"\n", "PASS\n", 0},
        {{"--until", "PASS", "--grace", "60000", "--max-time", "1"},
         "text \"PASS\\n\"\n",
         "PASS\n",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        program_is(console, "", c.program);
        auto args = c.args;
        args.insert(args.begin(), "-c");
        const auto run = run_ferrule(args, console);
        ASSERT_GE(run.out.size(), c.out_ends.size());
        EXPECT_EQ(run.out.substr(run.out.size() - c.out_ends.size()), c.out_ends) << run.out;
        EXPECT_EQ(run.status, c.status);
    }
}

} // namespace
