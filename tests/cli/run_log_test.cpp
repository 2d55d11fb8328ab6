// --log: the console's text, its file requests and each outcome, appended a line at a time
// with the time since the run started; the terminal shows what it always does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/pcdrv_session.h"

namespace {

// The log's lines without their times, once each time has been checked to be one
// ("12.345 ") and to come no earlier than the line before it, and the run's header (the
// first line: date, time, version and the command line) and the adapter it took have
// been checked and left out.
std::vector<std::string> untimed_lines(const std::string &log) {
    const std::regex timed("^([0-9]+)\\.([0-9]{3}) (.*)$");
    const std::regex header(
        "^run [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:"
        "[0-9]{2} ferrule [0-9.]+: .*/ferrule .*--log .*$");
    std::vector<std::string> lines;
    long long before = 0;
    std::istringstream in(log);
    std::string first;
    EXPECT_TRUE(std::getline(in, first) &&
                std::regex_match(first.substr(first.find(' ') + 1), header))
        << first;
    for (std::string line; std::getline(in, line);) {
        std::smatch parts;
        EXPECT_TRUE(std::regex_match(line, parts, timed)) << line;
        if (parts.empty()) continue;
        const long long ms = std::stoll(parts[1]) * 1000 + std::stoll(parts[2]);
        EXPECT_GE(ms, before) << line;
        before = ms;
        if (parts[3] != "run adapter VC000001") lines.push_back(parts[3]);
    }
    return lines;
}

const std::string PROGRAM = "text \"hello\\r\\n\"\n"
                            "request I 0 0\n" +
                            name_request('C', 0, "out.txt") +
                            "request W 2 5\ndata \"12345\"\n"
                            "request S 2 0\n"
                            "request R 2 8\n"
                            "request c 2 0\n" +
                            name_request('O', 0, "dir\\missing.txt") +
                            "request c 9 0\n"
                            "text \"two \"\npause\ntext \"reads\\nbye\\n\"\n";

TEST(RunLog, RecordsTheTextTheRequestsAndTheOutcomes) {
    host_dir host;
    const std::string served = host.file("served");
    std::filesystem::create_directory(served);
    write_file(host.file("game.exe"), make_psexe(0x80010000, 2048, 2048));
    write_file(host.file("run.log"), {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'});
    console_dir console;
    console.scenario("program program.txt\nprogram_starts exec\n");
    console.write("program.txt", std::vector<uint8_t>(PROGRAM.begin(), PROGRAM.end()));
    const auto run = run_ferrule({"-e", "-f", host.file("game.exe"), "-c", "-p", served, "--until",
                                  "^bye$", "--log", host.file("run.log")},
                                 console);
    ASSERT_EQ(run.status, 0) << run.err << file_text(host.file("run.log"));
    // The terminal is as without the log.
    EXPECT_NE(run.out.find("hello\r\ntwo reads\nbye\n"), std::string::npos) << run.out;

    const std::string log = file_text(host.file("run.log"));
    // Appended to, not replaced, and apart from what was there.
    ASSERT_EQ(log.rfind("earlier\n----\n", 0), 0u) << log;
    const std::vector<std::string> expected = {
        "outcome execute: done",
        "console hello",
        "pcdrv I -> 0",
        "pcdrv C \"out.txt\" -> 2",
        "pcdrv W handle 2, 5 bytes -> 5",
        "pcdrv S handle 2, offset 0 from start -> 0",
        "pcdrv R handle 2, 8 bytes -> 5",
        "pcdrv c handle 2 -> 0",
        "pcdrv O access 0 \"dir/missing.txt\" -> 0xFFFFFFFF: No such file or directory",
        "pcdrv c handle 9 -> 0xFFFFFFFF: no file open with handle 9",
        "console two reads",
        "console bye",
        "outcome session: --until '^bye$' matched",
        "outcome exit status 0: done",
    };
    EXPECT_EQ(untimed_lines(log.substr(13)), expected) << log;
}

// A line the console never ends is written when the run ends, here by --max-time.
TEST(RunLog, EndsWithTheUnfinishedLineAndHowTheRunEnded) {
    host_dir host;
    console_dir console;
    console.scenario("program program.txt\nprogram_starts open\n");
    const std::string program = "text \"done\\nwaiting for\"\n";
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    const auto run =
        run_ferrule({"-c", "--max-time", "0.5", "--log", host.file("run.log")}, console);
    EXPECT_EQ(run.status, 124);
    const std::vector<std::string> expected = {
        "console done",
        "console waiting for",
        "outcome session: timed out (--max-time)",
        "failure Stopped: still going after --max-time 0.5 s",
        "outcome exit status 124: timed out (--max-time)",
    };
    EXPECT_EQ(untimed_lines(file_text(host.file("run.log"))), expected);
}

// The log follows the output-file rules; one that cannot be opened is refused before the
// adapter is.
TEST(RunLog, IsOpenedAsTheOtherOutputFilesAre) {
    host_dir host;
    std::filesystem::create_symlink(host.file("target.log"), host.file("link.log"));
    {
        console_dir console;
        const auto run = run_ferrule({"-r", "--log", host.file("link.log")}, console);
        EXPECT_EQ(run.status, 0);
        // A dangling link creates its target.
        EXPECT_EQ(untimed_lines(file_text(host.file("target.log"))),
                  (std::vector<std::string>{"outcome reset: done", "outcome exit status 0: done"}));
    }
    std::filesystem::create_directory(host.file("dir"));
    for (const std::string &path : {host.file("dir"), host.file("none/run.log")}) {
        SCOPED_TRACE(path);
        console_dir console;
        console.scenario("");
        const auto run = run_ferrule({"-c", "--log", path}, console);
        EXPECT_NE(run.out.find("Unable to write the log '" + path + "': "), std::string::npos)
            << run.out;
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(console.read_text("wire.log").find("open"), std::string::npos);
    }
}

} // namespace

namespace {

// Whatever the console sends, each record is one line, escaped; a failed file request
// says why.
TEST(RunLog, KeepsHostileTextOnOneLineAndSaysWhyRequestsFailed) {
    host_dir host;
    const std::string served = host.file("served");
    std::filesystem::create_directories(served + "/sub");
    console_dir console;
    const std::string program = "text \"\\x1b[2Jwiped\\rover\\x7f\\xc3\\x28 caf\\xc3\\xa9\\n\"\n" +
                                name_request('O', 0, "../secret") + name_request('O', 0, "sub") +
                                name_request('C', 0, "/etc/x") + "request R 3 4 nodata\n" +
                                "request X 1 2\ntext \"done\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    const auto run = run_ferrule(
        {"-c", "-p", served, "--until", "^done", "--max-time", "3", "--log", host.file("run.log")},
        console);
    ASSERT_EQ(run.status, 0) << run.err << file_text(host.file("run.log"));
    const std::vector<std::string> expected = {
        "console \\x1b[2Jwiped\\x0dover\\x7f\\xc3( caf\xc3\xa9",
        "pcdrv O access 0 \"../secret\" -> 0xFFFFFFFF: refused: a \"..\" part",
        "pcdrv O access 0 \"sub\" -> 0xFFFFFFFF: not a regular file",
        "pcdrv C \"/etc/x\" -> 0xFFFFFFFF: refused: an absolute path",
        "pcdrv R handle 3, 4 bytes -> 0xFFFFFFFF: no file open with handle 3",
        "pcdrv X 0x1 0x2 -> 0xFFFFFFFF: no such request",
        "console done",
        "outcome session: --until '^done' matched",
        "outcome exit status 0: done",
    };
    EXPECT_EQ(untimed_lines(file_text(host.file("run.log"))), expected);
}

// What went wrong is in the log in the words the user saw, and each run appended to the
// log is apart from the one before.
TEST(RunLog, RecordsEveryFailureAndSeparatesTheRuns) {
    host_dir host;
    const struct {
        const char *scenario;
        std::vector<std::string> records;
    } runs[] = {
        {"adapter absent\n",
         {"error Unable to open USB device: -3 (device not found)",
          "outcome exit status 1: failed"}},
        {"refuse_frame 1\nrefuse_frame 2\n",
         {"failure USB error.", "outcome reset: link failed",
          "outcome exit status 1: link failed"}},
    };
    std::string log;
    for (const auto &r : runs) {
        console_dir console;
        console.scenario(r.scenario);
        const auto run = run_ferrule({"-r", "--log", host.file("run.log")}, console);
        EXPECT_EQ(run.status, 1);
        const std::string now = file_text(host.file("run.log"));
        std::string added = now.substr(log.size());
        if (!log.empty()) {
            EXPECT_EQ(added.rfind("----\n", 0), 0u) << added;
            added = added.substr(5);
        }
        EXPECT_EQ(untimed_lines(added), r.records);
        log = now;
    }
}

} // namespace

namespace {

// A record is never one of the run's own files, however it is named: it would be
// written into the user's data, or lost when the data replaces it.
TEST(RunLog, IsRefusedWhereItWouldMeetTheRunsFiles) {
    host_dir host;
    const std::string data = host.file("data.bin");
    write_file(data, std::vector<uint8_t>(64, 7));
    std::filesystem::create_symlink(data, host.file("link.bin"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-u", "-f", data, "--log", host.file("link.bin")},
         "Unable to write the log '" + host.file("link.bin") +
             "': it is the same file as the input '" + data + "'\n"},
        {{"-d", "-f", host.file("new.bin"), "-s", "16", "--log", host.file("./new.bin")},
         "Unable to write the log '" + host.file("./new.bin") +
             "': it is the same file as the output '" + host.file("new.bin") + "'\n"},
        {{"-u", "-f", data, "--junit", data},
         "Unable to write the JUnit report '" + data + "': it is the same file as the input '" +
             data + "'\n"},
        {{"-r", "--log", host.file("r.txt"), "--junit", host.file("r.txt")},
         "Unable to write the JUnit report '" + host.file("r.txt") +
             "': it is the same file as the log '" + host.file("r.txt") + "'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(joined(c.args));
        console_dir console;
        console.scenario("");
        expect_refused_unopened(c.args, console, c.message);
        EXPECT_EQ(read_file(data), std::vector<uint8_t>(64, 7));
        EXPECT_FALSE(std::filesystem::exists(host.file("new.bin")));
        EXPECT_FALSE(std::filesystem::exists(host.file("r.txt")));
    }
}

} // namespace

namespace {

// A log on the run's own streams is written as the descriptor it is (here standard error,
// a pipe, which has no name to open), appending, and said to share the messages' place.
TEST(RunLog, ToStandardErrorIsWrittenAsTheDescriptor) {
    console_dir console;
    console.scenario("");
    const auto run = run_ferrule({"-r", "--log", "/dev/stderr"}, console);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.err.find("ferrule: --log: the log goes where the messages go"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" outcome exit status 0: done\n"), std::string::npos) << run.err;
}

// A reader that holds the log's FIFO open and never reads costs the session nothing: what
// does not fit is dropped, counted, and said.
TEST(RunLog, AReaderThatStopsReadingNeverStallsTheSession) {
    host_dir host;
    const std::string fifo = host.file("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK); // holds it, never reads
    ASSERT_GE(reader, 0);
    console_dir console;
    std::string program;
    for (int i = 0; i < 100; ++i)
        program += "text \"" + std::string(1000, 'x') + "\\n\"\n";
    program += "text \"done\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    const auto run = run_ferrule({"-c", "--until", "^done$", "--log", fifo}, console);
    close(reader);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("ferrule: --log: the log's reader is not keeping up; records are "
                           "dropped\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" records were dropped: the log's reader did not keep up\n"),
              std::string::npos)
        << run.err;
}

} // namespace
