// "--help" and "--version" are answered without the adapter, wherever they stand.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

std::string joined(const std::vector<std::string> &args) {
    std::string text;
    for (const auto &arg : args)
        text += arg + " ";
    return text;
}

// Wherever they stand on the line, --help and --version are answered at once:
// nothing else on the line is acted on, and the adapter is never opened.
TEST(Help, AnsweredAnywhereWithoutTheAdapter) {
    const std::vector<std::string> help_lines[] = {
        {"--help"},
        {"-r", "--help"},
        {"-s", "0", "--help"},
        {"-u", "word", "--help", "-r"},
        {"--help", "--version"},
    };
    const std::vector<std::string> version_lines[] = {
        {"--version"},
        {"-r", "--version"},
        {"-u", "-f", "missing", "--version"},
    };
    for (const char *scenario : {"", "adapter absent\n"}) {
        for (const auto &args : help_lines) {
            console_dir console;
            console.scenario(scenario);
            const auto run = run_ferrule(args, console);
            EXPECT_EQ(run.out.rfind(banner() + usage_text() + "\nOptions:\n", 0), 0u)
                << joined(args);
            EXPECT_NE(run.out.find("  -w, --flash "), std::string::npos) << joined(args);
            EXPECT_NE(run.out.find("\t128+N with -c"), std::string::npos) << joined(args);
            EXPECT_EQ(run.err, "") << joined(args);
            EXPECT_EQ(run.status, 0) << joined(args);
            EXPECT_TRUE(adapter_ops(console).empty()) << joined(args);
        }
        for (const auto &args : version_lines) {
            console_dir console;
            console.scenario(scenario);
            const auto run = run_ferrule(args, console);
            EXPECT_EQ(run.out, banner()) << joined(args);
            EXPECT_EQ(run.status, 0) << joined(args);
            EXPECT_TRUE(adapter_ops(console).empty()) << joined(args);
        }
    }
}

TEST(Help, AsAValueOrMisspeltTheyAreNotAnswered) {
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"--helpme"},
         "No file specified.\n" + usage_text(),
         "ferrule: unknown option '--helpme' skipped\n"},
        {{"--Version", "-r"},
         "Resetting the PS1...\n",
         "ferrule: unknown option '--Version' skipped\n"},
        // Here "--help" is the name of the file.
        {{"-f", "--help"}, "No command specified.\n", ""},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, banner() + c.out) << joined(c.args);
        EXPECT_EQ(run.err, c.err) << joined(c.args);
    }
}

} // namespace
