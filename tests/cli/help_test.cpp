// "--help" and "--version" are answered without the adapter, wherever they stand.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

// Wherever they stand on the line, --help and --version are answered at once:
// nothing else on the line is acted on, and the adapter is never opened.
TEST(Help, AnsweredAnywhereWithoutTheAdapter) {
    const std::vector<std::string> help_lines[] = {
        {"--help"},
        {"-r", "--help"},
        {"-s", "0", "--help"},
        {"-u", "word", "--help", "-r"},
        {"--help", "--version"},
        {"-h"},
        {"-rh"},
        {"--he"},
        {"--bogus", "word", "-h"},
    };
    const std::vector<std::string> version_lines[] = {
        {"--version"}, {"-r", "--version"}, {"-u", "-f", "missing", "--version"},
        {"-V"},        {"-rV", "-h"},
    };
    for (const char *scenario : {"", "adapter absent\n"}) {
        for (const auto &args : help_lines) {
            console_dir console;
            console.scenario(scenario);
            const auto run = run_ferrule(args, console);
            EXPECT_EQ(
                run.out.rfind(banner() + "Usage: ferrule [-r] [ACTION -f FILE] [OPTION]...", 0), 0u)
                << joined(args);
            EXPECT_NE(run.out.find("\n  -w, --flash "), std::string::npos) << joined(args);
            EXPECT_NE(run.out.find("\n  -h, --help "), std::string::npos) << joined(args);
            EXPECT_NE(run.out.find("\n  128+N  the run was stopped by signal N"), std::string::npos)
                << joined(args);
            // One text: not the usage text of a refusal as well.
            EXPECT_EQ(run.out.find("Usage: ferrule parameters"), std::string::npos) << joined(args);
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

// A misspelt one is refused like any unknown option, with the name meant.
TEST(Help, AsAValueOrMisspeltTheyAreNotAnswered) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--helpme"}, "Unknown option --helpme: did you mean --help?\n" + usage_text()},
        {{"--Version", "-r"}, "Unknown option --Version: did you mean --version?\n" + usage_text()},
        // Here "--help" and "-h" are the names of files, and "-V" comes after "--".
        {{"-f", "--help"}, "No command specified.\n"},
        {{"-fh"}, "No command specified.\n"},
        {{"-r", "--", "-V"},
         "Argument '-V' is neither an option nor an option's value\n" + usage_text()},
    };
    for (const auto &c : cases) {
        console_dir console;
        const auto run = run_ferrule(c.args, console);
        EXPECT_EQ(run.out, banner() + c.out) << joined(c.args);
        EXPECT_EQ(run.err, "") << joined(c.args);
        EXPECT_EQ(run.status, 2) << joined(c.args);
        EXPECT_TRUE(adapter_ops(console).empty()) << joined(c.args);
    }
}

} // namespace
