// "--help" and "--version" as the first argument are answered without the adapter;
// anywhere else, or spelled otherwise, they are ordinary (unknown) options.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

const std::string exit_status_text = "\nExit status:\n"
                                     "\t0 the run did what was asked\n"
                                     "\t1 it failed: adapter, link, input or output file, memory\n"
                                     "\t2 the command line was refused\n";

std::string joined(const std::vector<std::string> &args) {
    std::string text;
    for (const auto &arg : args)
        text += arg + " ";
    return text;
}

TEST(Help, AnsweredWithoutTheAdapter) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, usage_text() + exit_status_text},
        {{"--version"}, ""},
        // Whatever follows is not read.
        {{"--help", "-r", "-s", "0"}, usage_text() + exit_status_text},
        {{"--version", "-u", "-f", "missing"}, ""},
    };
    for (const auto &c : cases) {
        console_dir console;
        console.scenario("adapter absent\n");
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, banner() + c.out) << joined(c.args);
        EXPECT_EQ(run.err, "") << joined(c.args);
        EXPECT_EQ(run.status, 0) << joined(c.args);
        EXPECT_EQ(adapter_ops(console), std::vector<std::string>{}) << joined(c.args);
    }
}

TEST(Help, ElsewhereTheyAreUnknownOptions) {
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"-r", "--help"}, "Resetting the PS1...\n", 0},
        {{"-r", "--version"}, "Resetting the PS1...\n", 0},
        {{"--helpme"}, "No file specified.\n" + usage_text(), 2},
        {{"--Version"}, "No file specified.\n" + usage_text(), 2},
        {{"-f", "file", "--help"}, "No command specified.\n", 2},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, banner() + c.out) << joined(c.args);
        EXPECT_EQ(run.err, "") << joined(c.args);
        EXPECT_EQ(run.status, c.status) << joined(c.args);
        EXPECT_EQ(adapter_ops(console).front(), "new") << joined(c.args);
    }
}

} // namespace
