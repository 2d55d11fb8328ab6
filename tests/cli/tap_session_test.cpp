// --tap: a test program's TAP decides the run, and each of its tests is in the log.
#include <gtest/gtest.h>

#include "cli/pcdrv_session.h"

namespace {

// Plays scripted console output to ferrule under --tap and compares the exit status, the text
// passed on and the log. The tests that feed it TAP write program.txt and a scenario naming it,
// run the tool once, then read run.log back from the host directory. The last test checks the
// refusal when -c is missing.
TEST(TapSession, ThePlanDecidesTheRun) {
    const struct {
        const char *what;
        // The line breaks are a backslash and an n here, not newlines, so several TAP lines fit
        // into one quoted directive of program.txt.
        std::string text;
        // 0 for a plan that is met, 1 for a failed test or a bail-out, 124 when --max-time ends a
        // run whose plan is still open, such as one result out of 1..3.
        int status;
        std::string last_record;
    } cases[] = {
        {"complete", "TAP version 13\\n1..2\\nok 1 - boots\\nok 2 - gpu # SKIP no gpu\\n", 0,
         "outcome session: TAP plan of 2 complete"},
        {"plan last", "ok 1\\nnot ok 2 - spu # TODO reverb\\n1..2\\n", 0,
         "outcome session: TAP plan of 2 complete"},
        {"failing", "1..2\\nnot ok 1 - dma\\nok 2\\n", 1,
         "outcome session: TAP plan of 2: 2 tests, 1 failed, first not ok 1 - dma"},
        {"bailing", "1..3\\nok 1\\nBail out! \\x1b[31mno card\\n", 1,
         "outcome session: TAP Bail out! \\x1b[31mno card"},
        {"incomplete", "1..3\\nok 1\\n", 124, "outcome session: timed out (--max-time)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host_dir host;
        console_dir console;
        const std::string program = "text \"" + c.text + "\"\npause 3\ntext \"after\\n\"\n";
        console.scenario("program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
        const auto run =
            run_ferrule({"-c", "--tap", "--max-time", "1", "--log", host.file("run.log")}, console);
        EXPECT_EQ(run.status, c.status) << run.out;
        // A pass gets the grace, and the text after it; a failure ends at once.
        EXPECT_EQ(run.out.find("after\n") != std::string::npos, c.status != 1) << run.out;
        const std::string log = file_text(host.file("run.log"));
        EXPECT_NE(log.find(c.last_record + "\n"), std::string::npos) << log;
    }
}

TEST(TapSession, EachTestIsARecordOfTheLog) {
    host_dir host;
    console_dir console;
    const std::string program =
        "text \"1..3\\nok 1 - boots\\nnot ok 2 - dma # TODO later\\nok 3 cd # skip no disc\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    const auto run = run_ferrule({"-c", "--tap", "--log", host.file("run.log")}, console);
    EXPECT_EQ(run.status, 0);
    const std::string log = file_text(host.file("run.log"));
    // The leading space and the closing newline pin both ends, so a record cut short before its
    // directive would not match.
    for (const char *record : {" tap ok 1 - boots\n", " tap not ok 2 - dma # TODO later\n",
                               " tap ok 3 cd # skip no disc\n"})
        EXPECT_NE(log.find(record), std::string::npos) << record << log;
}

TEST(TapSession, NeedsTheConsole) {
    console_dir console;
    console.scenario("");
    expect_refused_unopened({"-r", "--tap"}, console,
                            "Option --tap needs -c: it reads the console's text as TAP\n");
}

} // namespace
