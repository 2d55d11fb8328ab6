// --until and --fail-on end a console session on a line of the console's text, --max-time
// ends any run that is still going: what a CI job decides on.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/both_transports.h"
#include "cli/pcdrv_session.h"
#include "support/psexe_file.h"

namespace {

std::string repeated(const std::string &part, size_t times) {
    std::string whole;
    for (size_t i = 0; i < times; ++i)
        whole += part;
    return whole;
}

// Runs ferrule -c with the console's program and `more` options, the session left to end
// by itself: by a pattern, or by --max-time when no line matches.
run_result watch_session(const console_dir &console, const std::string &program,
                         std::vector<std::string> more, bool through_usb = false) {
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    std::vector<std::string> args = {"-c"};
    args.insert(args.end(), more.begin(), more.end());
    run_options options;
    options.through_usb = through_usb;
    return run_ferrule(args, console, options);
}

const std::string AFTER = "text \"after the verdict\\n\"\n";

class ConsoleWatchBoth : public through_transports {};

// The line is matched whole however it arrives (here in two reads, with an empty read
// between), and printed before the session ends; without a grace nothing after it is.
TEST_P(ConsoleWatchBoth, AMatchingLineEndsTheSessionOnceItIsPrinted) {
    console_dir console;
    const auto run = watch_session(
        console, "text \"booting\\nTEST PA\"\npause\ntext \"SSED in 3 ms\\r\\n\"\n" + AFTER,
        {"--until", "^TEST PASSED in [0-9]+ ms$", "--fail-on", "FAIL", "--max-time", "60",
         "--grace", "0"},
        GetParam().usb);
    EXPECT_EQ(run.out, banner() + "booting\nTEST PASSED in 3 ms\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

RUN_THROUGH_BOTH_TRANSPORTS(ConsoleWatchBoth);

TEST(ConsoleWatch, TheFirstMatchingLineDecidesAndAFailureWins) {
    const std::string long_line(20000, 'x');
    const struct {
        const char *what;
        std::string program;
        std::vector<std::string> patterns;
        std::string last_line;
        int status;
    } cases[] = {
        {"fail-on",
         "text \"ok 1\\nnot ok 2\\nok 3\\n\"\n",
         {"--fail-on", "^not ok", "--until", "^ok 3"},
         "not ok 2\n",
         1},
        {"until before a failure",
         "text \"ALL PASSED\\nFAIL\\n\"\n",
         {"--fail-on", "FAIL", "--until", "PASSED"},
         "ALL PASSED\n",
         0},
        {"both on one line",
         "text \"PASSED, then FAILED\\n\"\n",
         {"--until", "PASSED", "--fail-on", "FAILED"},
         "PASSED, then FAILED\n",
         1},
        {"repeated options",
         "text \"boot\\nPANIC: bus error\\n\"\n",
         {"--fail-on", "^FAIL", "--fail-on", "^PANIC", "--until", "^DONE$"},
         "PANIC: bus error\n",
         1},
        {"extended syntax",
         "text \"result: 12 of 12\\n\"\n",
         {"--until", "^result: ([0-9]+) of [[:digit:]]{2}$|never"},
         "result: 12 of 12\n",
         0},
        {"a line longer than any buffer",
         "text \"" + long_line + "END\\n\"\n",
         {"--until", "^x+END$"},
         long_line + "END\n",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        console_dir console;
        auto args = c.patterns;
        args.insert(args.end(), {"--max-time", "60", "--grace", "0"});
        const auto run = watch_session(console, c.program + AFTER, args);
        ASSERT_GE(run.out.size(), c.last_line.size());
        EXPECT_EQ(run.out.substr(run.out.size() - c.last_line.size()), c.last_line);
        EXPECT_EQ(run.out.find("after the verdict"), std::string::npos);
        EXPECT_EQ(run.status, c.status);
    }
}

// Without a matching line the session goes on until --max-time: a final line that the
// console never ends matches nothing.
TEST(MaxTime, EndsASessionThatNothingEndsWith124) {
    console_dir console;
    const auto run =
        watch_session(console, "text \"ALL PASSED\"\n", {"--until", "PASSED", "--max-time", "0.5"});
    EXPECT_EQ(run.out, banner() + "ALL PASSED" + "Stopped: still going after --max-time 0.5 s\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 124);
}

// An operation stuck in a transfer (a console that went silent, a read timeout of an
// hour) is ended in order: no output file, the adapter closed.
TEST(MaxTime, EndsAStuckOperationInOrder) {
    host_dir host;
    console_dir console;
    console.scenario("silent_after 2000\n");
    const auto run = run_ferrule({"-d", "-f", host.file("out.bin"), "-s", "100000", "--timeout",
                                  "3600000", "--max-time", "1"},
                                 console);
    EXPECT_NE(run.out.find("Stopped: still going after --max-time 1 s\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 124);
    EXPECT_FALSE(std::filesystem::exists(host.file("out.bin")));
    const auto wire = console.read_text("wire.log");
    EXPECT_NE(wire.find("\nclose 0"), std::string::npos) << wire;
}

// A wait no link timeout bounds: a FIFO to write the download into, with no reader.
TEST(MaxTime, EndsAWaitForAReaderOfTheOutputFile) {
    host_dir host;
    ASSERT_EQ(mkfifo(host.file("fifo").c_str(), 0600), 0);
    console_dir console;
    const auto run =
        run_ferrule({"-d", "-f", host.file("fifo"), "-s", "100", "--max-time", "0.5"}, console);
    EXPECT_NE(run.out.find("Stopped: still going after --max-time 0.5 s\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 124);
}

// A FIFO that no one reads blocks its open: a stop signal or the deadline then ends the
// run as a stop does (128+N, or 124 with its line), never as a failure of the file.
TEST(MaxTime, AStopDuringTheOpenOfAFifoEndsTheRunAsAStop) {
    host_dir host;
    ASSERT_EQ(mkfifo(host.file("fifo").c_str(), 0600), 0);
    write_file(host.file("in.exe"), make_psexe(0x80010000, 2048, 2048));
    const std::string fifo = host.file("fifo");
    // A stop that comes before the open is seen there too: when it comes does not matter.
    const std::vector<std::string> cases[] = {
        {"-e", "-f", host.file("in.exe"), "--exe", fifo},
        {"-d", "-f", fifo, "-s", "100"},
        {"-v", "0", "0", "4", "4", "-f", fifo},
        {"-r", "--log", fifo},
    };
    for (const auto &c : cases) {
        for (const int signal : {SIGINT, SIGTERM, 0}) {
            SCOPED_TRACE(joined(c) + " " + std::to_string(signal));
            console_dir console;
            console.scenario("");
            auto args = c;
            run_options options;
            if (signal != 0) {
                options.stop_signal = signal;
                options.stop_after = std::chrono::milliseconds(300);
            } else {
                args.insert(args.end(), {"--max-time", "0.3"});
            }
            const auto run = run_ferrule(args, console, options);
            EXPECT_EQ(run.status, signal != 0 ? 128 + signal : 124);
            EXPECT_EQ(run.out.find("Interrupted"), std::string::npos) << run.out;
            EXPECT_EQ(run.err, "");
            const bool timed =
                run.out.find("Stopped: still going after --max-time 0.3 s\n") != std::string::npos;
            EXPECT_EQ(timed, signal == 0) << run.out;
        }
    }
}

// Refused before the adapter is opened, -c or not: a session would otherwise run
// unwatched or unbounded.
TEST(ConsoleWatch, WrongPatternsAndTimesAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-c", "--until", "(unclosed"}, "Wrong pattern '(unclosed': "},
        {{"-c", "--fail-on", "a{2,1}"}, "Wrong pattern 'a{2,1}': "},
        {{"-c", "--until", "(a)\\1"}, "Wrong pattern '(a)\\\\1': back-references"},
        {{"-c", "--until", "two\nlines"}, "Wrong pattern 'two\\x0Alines': a pattern cannot hold"},
        {{"-c", "--until", "\x1b[2J("}, "Wrong pattern '\\x1B[2J(': missing ]"},
        {{"-c", "--fail-on", "a{255}{255}{255}"}, "Wrong pattern 'a{255}{255}{255}': invalid "},
        {{"-c", "--fail-on", repeated(".{1000}", 700)}, "': it needs more than 8 MiB to match\n"},
        {{"-r", "--until", "PASSED"}, "Options --until and --fail-on need -c"},
        {{"-c", "--max-time", "0"}, "Wrong time '0'"},
        {{"-c", "--max-time", "5m"}, "Wrong time '5m'"},
        {{"-c", "--max-time", "-1"}, "Wrong time '-1'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        console.scenario("");
        expect_refused_unopened(c.args, console, c.message);
    }
}

// Patterns that once took the machine's memory or minutes of one line (stacked
// repetitions; a class repeated before a word, against a long line of letters) compile
// and match in an address space of 256 MiB, and the verdict is the line's.
TEST(ConsoleWatch, PatternsMatchInBoundedMemory) {
    if (std::string(PRELOAD_FIRST) != "")
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit tried";
    console_dir console;
    const std::string letters(256 * 1024, 'a');
    const std::string program =
        "text \"" + letters + "\\n\"\ntext \"" + letters + " failed\\n\"\n" + AFTER;
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    run_options options;
    options.memory_limit = 256L << 20;
    const auto run =
        run_ferrule({"-c", "--fail-on", "f+++++++++++++++++++++++++++++++++++++ai", "--fail-on",
                     "[[:alpha:]]+ failed", "--until", "^a+$x", "--max-time", "60"},
                    console, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, banner() + letters + "\n" + letters + " failed\n");
    EXPECT_EQ(run.status, 1);
}

// A stop signal ends a session whose console sends long lines against costly patterns.
TEST(ConsoleWatch, AStopSignalEndsASessionMatchingLongLines) {
    const std::string line(1 << 20, 'a');
    std::string program = "text \"start\\n\"\n";
    for (int i = 0; i < 8; ++i)
        program += "text \"" + line + "\\n\"\n";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        console_dir console;
        console.scenario("program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        run_options options;
        options.stop_when_output_has = "start\n";
        options.stop_signal = signal;
        const auto run = run_ferrule(
            {"-c", "--fail-on", "[[:alpha:]]+ failed", "--fail-on", "(a|aa)+b", "--max-time", "60"},
            console, options);
        EXPECT_EQ(run.status, 128 + signal);
    }
}

} // namespace

namespace {

// An adapter that cannot be closed at the end fails a session that had passed; one that
// ended otherwise (here by --max-time) keeps its own status, which says more.
TEST(ConsoleWatch, AnAdapterThatWillNotCloseFailsAPassedSessionOnly) {
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"-c", "--until", "PASSED"}, 1}, {{"-c", "--max-time", "0.5"}, 124}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        console_dir console;
        const std::string program = "text \"PASSED\\n\"\n";
        console.scenario("program program.txt\nprogram_starts open\nclose_fails 1\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.err, "Unable to close USB device: -1 (all fine)\n");
        EXPECT_EQ(run.status, c.status);
    }
}

} // namespace
