// The option table: what each option sets and refuses, and that the usage text,
// the manual page and the bash completion agree with it.
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_test_util.h"
#include "cli/option_table.h"
#include "cli/usage.h"

using namespace ferrule;

namespace {

// The options point into the words, which therefore live as long as the result.
struct parsed {
    bool ok;
    cli_options options;
    std::string printed;
    std::shared_ptr<std::vector<std::string>> words;
};

parsed parse(const std::vector<std::string> &given) {
    parsed result{};
    result.words = std::make_shared<std::vector<std::string>>(given);
    auto &words = *result.words;
    words.insert(words.begin(), "ferrule");
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    result.ok = parse_options(static_cast<int>(words.size()), argv.data(), result.options);
    fflush(stdout);
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OptionTable, EachOptionSetsItsField) {
    const struct {
        std::vector<std::string> words;
        bool (*check)(const cli_options &);
    } cases[] = {
        {{"-u"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        {{"--upload"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        {{"-d"}, [](const cli_options &o) { return o.mode == operation::download; }},
        {{"-e"}, [](const cli_options &o) { return o.mode == operation::execute; }},
        {{"-w"}, [](const cli_options &o) { return o.mode == operation::flash; }},
        {{"--flash"}, [](const cli_options &o) { return o.mode == operation::flash; }},
        {{"-r"}, [](const cli_options &o) { return o.reset; }},
        {{"-rx"}, [](const cli_options &o) { return o.reset; }},
        {{"-c"}, [](const cli_options &o) { return o.console; }},
        {{"-f", "a.bin"}, [](const cli_options &o) { return std::string(o.file_path) == "a.bin"; }},
        {{"--file=b.bin"},
         [](const cli_options &o) { return std::string(o.file_path) == "b.bin"; }},
        {{"--file", "-u"}, [](const cli_options &o) { return std::string(o.file_path) == "-u"; }},
        {{"-p", "dir"}, [](const cli_options &o) { return std::string(o.pcdrv_path) == "dir"; }},
        {{"-a", "801FFC00"}, [](const cli_options &o) { return o.address == 0x801FFC00; }},
        {{"--address=0X10"}, [](const cli_options &o) { return o.address == 0x10; }},
        {{"-s", "0x800"}, [](const cli_options &o) { return o.size == 2048; }},
        {{"--size", "4096"}, [](const cli_options &o) { return o.size == 4096; }},
        {{"-v", "10", "20", "4", "2"},
         [](const cli_options &o) {
             return o.mode == operation::vram && o.rect.x == 10 && o.rect.y == 20 &&
                    o.rect.w == 4 && o.rect.h == 2;
         }},
        {{"-v", "0", "0", "1024", "512"},
         [](const cli_options &o) { return o.rect.w == 1024 && o.rect.h == 512; }},
        {{"--exe", "o.exe"},
         [](const cli_options &o) { return std::string(o.exe_output) == "o.exe"; }},
        {{"-r"}, [](const cli_options &o) { return o.exe_output == nullptr; }},
        {{"--timeout", "200"}, [](const cli_options &o) { return o.timeout_ms == 200; }},
        {{"--timeout=3600000"}, [](const cli_options &o) { return o.timeout_ms == 3600000; }},
        {{"--latency", "1"}, [](const cli_options &o) { return o.latency_ms == 1; }},
        {{"--latency=255"}, [](const cli_options &o) { return o.latency_ms == 255; }},
        {{"-r"}, [](const cli_options &o) { return o.latency_ms == 0 && o.timeout_ms == 5000; }},
        {{"-q"}, [](const cli_options &o) { return o.quiet; }},
        {{"--quiet"}, [](const cli_options &o) { return o.quiet; }},
        {{"-r"}, [](const cli_options &o) { return !o.quiet; }},
        {{"-u", "-d"}, [](const cli_options &o) { return o.mode == operation::download; }},
        {{"-d", "-u"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        // Unknown letters and "--" alone are passed over with their argument alone.
        {{"-x", "-r"}, [](const cli_options &o) { return o.reset; }},
        {{"-R", "-9", "-", "--", "-r"}, [](const cli_options &o) { return o.reset; }},
        {{"--bogus", "-r"}, [](const cli_options &o) { return o.reset; }},
        {{"--reset=1", "-c"}, [](const cli_options &o) { return o.console && !o.reset; }},
    };
    for (const auto &c : cases) {
        const parsed result = parse(c.words);
        std::string line;
        for (const auto &word : c.words)
            line += word + " ";
        EXPECT_TRUE(result.ok) << line << result.printed;
        EXPECT_TRUE(c.check(result.options)) << line;
    }
}

TEST(OptionTable, WrongValuesAreRefusedWithTheirMessage) {
    const struct {
        std::vector<std::string> words;
        std::string printed;
    } cases[] = {
        {{"-a", "zz"}, "Wrong address 'zz'\n"},
        {{"-a", ""}, "Wrong address ''\n"},
        {{"-a", "123456789"}, "Wrong address '123456789'\n"},
        {{"-a", "0x8001zz"}, "Wrong address '0x8001zz'\n"},
        {{"-s", "0"}, "Wrong size '0'\n"},
        {{"-s", "64k"}, "Wrong size '64k'\n"},
        {{"-s", "-5"}, "Wrong size '-5'\n"},
        {{"-s", "2147483648"}, "Wrong size '2147483648'\n"},
        {{"--size="}, "Wrong size ''\n"},
        {{"-s"}, "Option -s needs a value after it\n"},
        {{"-u", "-f"}, "Option -f needs a value after it\n"},
        {{"--pcdrv"}, "Option --pcdrv needs a value after it\n"},
        {{"-a"}, "Option -a needs a value after it\n"},
        {{"-v", "0", "0", "1"}, "VRAM command needs x y w h parameters following -v\n"},
        {{"--vram", "0"}, "VRAM command needs x y w h parameters following -v\n"},
        {{"-v", "1000", "0", "25", "1"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "-1", "0", "1", "1"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "0", "0", "1", "513"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "x", "0", "1", "1"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "0", "0", "1", "1px"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "0", "0", "99999999999", "1"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-v", "0", "0", "0", "1"}, "VRAM width and height must be at least 1 !\n"},
        {{"--timeout", "0"}, "Wrong timeout '0'\n"},
        {{"--timeout", "5s"}, "Wrong timeout '5s'\n"},
        {{"--timeout", "3600001"}, "Wrong timeout '3600001'\n"},
        {{"--timeout"}, "Option --timeout needs a value after it\n"},
        {{"--exe"}, "Option --exe needs a value after it\n"},
        {{"--latency", "0"}, "Wrong latency '0'\n"},
        {{"--latency", "256"}, "Wrong latency '256'\n"},
        {{"--latency="}, "Wrong latency ''\n"},
        {{"-u", "plain", "-c"}, ""},
    };
    for (const auto &c : cases) {
        const parsed result = parse(c.words);
        EXPECT_FALSE(result.ok) << c.words[0] << " " << c.printed;
        EXPECT_EQ(result.printed, c.printed);
    }
}

TEST(OptionTable, ARefusalEndsTheReadingThere) {
    EXPECT_TRUE(parse({"-c", "-s", "0"}).options.console);
    EXPECT_FALSE(parse({"-s", "0", "-c"}).options.console);
    EXPECT_FALSE(parse({"-u", "word", "-r"}).options.reset);
}

// With "-c" read first the session runs after a refusal: on the values it had.
TEST(OptionTable, ARefusedValueLeavesTheOptionAsItWas) {
    EXPECT_EQ(parse({"-c", "--latency", "256"}).options.latency_ms, 0);
    EXPECT_EQ(parse({"-c", "--latency", "2", "--latency=999"}).options.latency_ms, 2);
    EXPECT_EQ(parse({"-c", "--timeout", "3600001"}).options.timeout_ms, 5000);
}

TEST(OptionTable, HelpAndVersionAreFoundAnywhereButAsAValue) {
    const struct {
        std::vector<std::string> words;
        info_request request;
    } cases[] = {
        {{"--help"}, info_request::help},
        {{"-r", "--help"}, info_request::help},
        {{"-s", "0", "--version"}, info_request::version},
        {{"word", "--version", "--help"}, info_request::version},
        {{"-f", "--help"}, info_request::none},
        {{"--file", "--version"}, info_request::none},
        {{"-v", "1", "2", "3", "--help"}, info_request::none},
        {{"--help=1"}, info_request::none},
        {{"-r", "--list"}, info_request::list},
        {{"--adapter", "--list"}, info_request::none},
        {{"-r"}, info_request::none},
    };
    for (const auto &c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "ferrule");
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        EXPECT_EQ(find_info_request(static_cast<int>(argv.size()), argv.data()), c.request)
            << c.words[0];
    }
}

TEST(OptionTable, UsageTextKeepsItsWords) {
    testing::internal::CaptureStdout();
    print_usage();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), usage_text());
}

TEST(OptionTable, HelpNamesEveryOption) {
    testing::internal::CaptureStdout();
    print_help();
    fflush(stdout);
    const std::string help = testing::internal::GetCapturedStdout();
    for (const option_entry &option : option_table()) {
        if (option.letter != '\0') {
            EXPECT_NE(help.find(std::string("-") + option.letter + ","), std::string::npos)
                << option.letter;
        }
        EXPECT_NE(help.find(std::string("--") + option.long_name), std::string::npos)
            << option.long_name;
    }
    EXPECT_NE(help.find("128+N"), std::string::npos);
}

// The manual writes a dash as "\-".
TEST(OptionTable, ManualPageNamesEveryOption) {
    const std::string manual = read_text(MANUAL_PAGE);
    ASSERT_FALSE(manual.empty());
    for (const option_entry &option : option_table()) {
        if (option.letter != '\0') {
            EXPECT_NE(manual.find(std::string("\\-") + option.letter), std::string::npos)
                << option.letter;
        }
        EXPECT_NE(manual.find(std::string("\\-\\-") + option.long_name), std::string::npos)
            << option.long_name;
    }
}

// The completion lists every option, and its case on the previous word names
// each option that takes a value, so that the value is not completed as an option.
TEST(OptionTable, BashCompletionOffersEveryOption) {
    const std::string completion = read_text(BASH_COMPLETION);
    ASSERT_FALSE(completion.empty());
    const auto words_line = completion.find("local options=");
    ASSERT_NE(words_line, std::string::npos);
    std::string offered =
        completion.substr(words_line, completion.find("compgen -W", words_line) - words_line);
    for (char &c : offered)
        if (c == '"' || c == '\n') c = ' ';
    const auto cases_start = completion.find("case $prev in");
    ASSERT_NE(cases_start, std::string::npos);
    const std::string value_cases =
        completion.substr(cases_start, completion.find("esac", cases_start) - cases_start);
    for (const option_entry &option : option_table()) {
        const std::string long_form = std::string("--") + option.long_name;
        EXPECT_NE(offered.find(" " + long_form + " "), std::string::npos) << long_form;
        if (option.letter != '\0') {
            EXPECT_NE(offered.find(std::string(" -") + option.letter + " "), std::string::npos)
                << option.letter;
        }
        if (option.values == 1) {
            EXPECT_NE(value_cases.find(long_form), std::string::npos)
                << long_form << " takes a value";
        }
    }
}

} // namespace
