// The option table: what each option sets and refuses, and that the usage text and
// the manual page agree with it (tests/completion runs the completions made from it).
#include <algorithm>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_test_util.h"
#include "cli/nearest_option.h"
#include "cli/option_table.h"
#include "cli/usage.h"

using namespace ferrule;

namespace {

// The options point into the words, which therefore live as long as the result.
struct parsed {
    // What parse_options returned. When it is false, options still holds what was read before the
    // refused word, and the tests of refusals look at both.
    bool ok;
    cli_options options;
    std::string printed;
    // Shared, so that copying or moving the result leaves the strings where they are. A short
    // string keeps its characters inside the string object itself, so a copied vector would leave
    // options pointing into the old one.
    std::shared_ptr<std::vector<std::string>> words;
};

// Runs parse_options as main would: the program's name goes in front, each word becomes a writable
// argument, and what is printed meanwhile is captured. The options start zeroed or at their own
// defaults, so nothing carries over from one call to the next.
parsed parse(const std::vector<std::string> &given) {
    parsed result{};
    result.words = std::make_shared<std::vector<std::string>>(given);
    auto &words = *result.words;
    // Done before any pointer is taken: the insertion moves the strings and may reallocate the
    // vector, which would leave earlier pointers dangling.
    words.insert(words.begin(), "ferrule");
    std::vector<char *> argv;
    // By reference, since the pointers must be to the shared strings; those of a copy would be
    // gone after each round.
    for (auto &word : words)
        argv.push_back(word.data());
    // The closing null stands where main's argv has one. It is not counted: the count passed below
    // is that of the words, so {"-r"} gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    result.ok = parse_options(static_cast<int>(words.size()), argv.data(), result.options);
    // Pushes out what the C library still buffers, so that it lands in the capture and not in the
    // output after it.
    fflush(stdout);
    result.printed = testing::internal::GetCapturedStdout();
    return result;
}

// A file that cannot be opened gives an empty string and no error, so the callers have to check
// that they got the text they need before searching it.
std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each row is parsed by itself, so a row with "-r" alone serves to check the default of some other
// field: 5000 for the timeout, 1000 for the reset wait, null for the exe output. Where two modes
// are given the last one wins, as in "-u -d". A value is taken as it comes, even if it looks like
// an option: "--file -u" names a file "-u".
TEST(OptionTable, EachOptionSetsItsField) {
    const struct {
        std::vector<std::string> words;
        // A plain function pointer is enough because the lambdas below capture nothing. A check
        // that needs a local variable would not convert to it.
        bool (*check)(const cli_options &);
    } cases[] = {
        {{"-u"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        {{"--upload"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        {{"-d"}, [](const cli_options &o) { return o.mode == operation::download; }},
        {{"-e"}, [](const cli_options &o) { return o.mode == operation::execute; }},
        {{"-w"}, [](const cli_options &o) { return o.mode == operation::flash; }},
        {{"--flash"}, [](const cli_options &o) { return o.mode == operation::flash; }},
        {{"-r"}, [](const cli_options &o) { return o.reset; }},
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
             // The option takes four values in the order x, y, w, h and selects the mode as well.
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
        {{"--watch"}, [](const cli_options &o) { return o.watch && o.settle_ms == 200; }},
        {{"-r"}, [](const cli_options &o) { return !o.watch; }},
        {{"--settle", "50"}, [](const cli_options &o) { return o.settle_ms == 50; }},
        {{"--settle=60000"}, [](const cli_options &o) { return o.settle_ms == 60000; }},
        {{"-u", "-d"}, [](const cli_options &o) { return o.mode == operation::download; }},
        {{"-d", "-u"}, [](const cli_options &o) { return o.mode == operation::upload; }},
        // Letters share a dash; one that takes a value takes the rest of the argument.
        {{"-re"}, [](const cli_options &o) { return o.reset && o.mode == operation::execute; }},
        {{"-rc"}, [](const cli_options &o) { return o.reset && o.console; }},
        {{"-rfoo"},
         [](const cli_options &o) { return o.reset && std::string(o.file_path) == "oo"; }},
        {{"-ref", "g.exe"},
         [](const cli_options &o) {
             // After r and e, f is the last letter of its word, so its value is the next argument.
             // In "-rfoo" above, letters are left after f, and they are the value: "oo".
             return o.reset && o.mode == operation::execute && std::string(o.file_path) == "g.exe";
         }},
        {{"-fgame.exe"},
         [](const cli_options &o) { return std::string(o.file_path) == "game.exe"; }},
        {{"-a0x80140000", "-s16"},
         [](const cli_options &o) { return o.address == 0x80140000 && o.size == 16; }},
        {{"-p-"}, [](const cli_options &o) { return std::string(o.pcdrv_path) == "-"; }},
        {{"-f", "--"}, [](const cli_options &o) { return std::string(o.file_path) == "--"; }},
        {{"-rv", "1", "2", "3", "4"},
         [](const cli_options &o) { return o.reset && o.rect.x == 1 && o.rect.h == 4; }},
        {{"-v1", "2", "3", "4"},
         [](const cli_options &o) { return o.rect.x == 1 && o.rect.h == 4; }},
        {{"--vram=5", "6", "7", "8"},
         [](const cli_options &o) { return o.rect.x == 5 && o.rect.y == 6 && o.rect.w == 7; }},
        // A long name cut short where no other begins the same.
        {{"--lat", "3"}, [](const cli_options &o) { return o.latency_ms == 3; }},
        {{"--verif"}, [](const cli_options &o) { return o.verify; }},
        {{"--exe=o"}, [](const cli_options &o) { return std::string(o.exe_output) == "o"; }},
        {{"--exec"}, [](const cli_options &o) { return o.mode == operation::execute; }},
        // "--" ends the options.
        {{"-r", "--"}, [](const cli_options &o) { return o.reset; }},
        // A reset wait of nothing at all, the longest, and the default without the option.
        {{"-r", "--reset-wait", "0"}, [](const cli_options &o) { return o.reset_wait_ms == 0; }},
        {{"--reset-wait=10000"}, [](const cli_options &o) { return o.reset_wait_ms == 10000; }},
        {{"-r"}, [](const cli_options &o) { return o.reset_wait_ms == 1000; }},
    };
    // These are EXPECT checks, so one failing row does not hide the rows after it.
    for (const auto &c : cases) {
        const parsed result = parse(c.words);
        std::string line;
        // The words joined again, to tell in a failure which row it was; the parser's own message
        // is added where it refused.
        for (const auto &word : c.words)
            line += word + " ";
        EXPECT_TRUE(result.ok) << line << result.printed;
        EXPECT_TRUE(c.check(result.options)) << line;
    }
}

// The whole output is compared, so a refusal prints its one message and nothing more. Many rows
// sit just past a limit: 3600001 where 3600000 is accepted, 256 for a latency of at most 255,
// 10001 for a reset wait, 60001 for a settle time. For the rectangle it is position plus size that
// counts: 1000 + 25 = 1025 is past 1024. In "-vr 0 0 4" the "r" is the x value, so four values are
// there and the complaint is about the coordinates.
TEST(OptionTable, WrongValuesAreRefusedWithTheirMessage) {
    const struct {
        std::vector<std::string> words;
        std::string printed;
    } cases[] = {
        {{"-a", "zz!"}, "Wrong address 'zz!'\n"}, // "zz" may be a symbol, looked up later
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
        {{"--reset-wait", "10001"}, "Wrong reset wait '10001'\n"},
        {{"--reset-wait", "-1"}, "Wrong reset wait '-1'\n"},
        {{"--reset-wait", "-0"}, "Wrong reset wait '-0'\n"},
        {{"--reset-wait", "1s"}, "Wrong reset wait '1s'\n"},
        {{"--reset-wait="}, "Wrong reset wait ''\n"},
        {{"--settle", "0"}, "Wrong settle time '0'\n"},
        {{"--settle", "60001"}, "Wrong settle time '60001'\n"},
        {{"--settle", "1s"}, "Wrong settle time '1s'\n"},
        {{"--watch=1"}, "Option --watch takes no value\n"},
        {{"-rv", "0", "0", "-4", "4"}, "VRAM width and height must be at least 1 !\n"},
        {{"-vr", "0", "0", "4"}, "VRAM coordinates must be within 1024x512 !\n"},
        {{"-rs"}, "Option -s needs a value after it\n"},
        {{"--pc"}, "Option --pcdrv needs a value after it\n"},
        {{"-u", "plain", "-c"}, "Argument 'plain' is neither an option nor an option's value\n"},
        {{"-r", "--", "-c"}, "Argument '-c' is neither an option nor an option's value\n"},
        {{"-r", "-"}, "Argument '-' is neither an option nor an option's value\n"},
        {{"-x", "-r"}, "Unknown option -x\n"},
        {{"-rx"}, "Unknown option -x in -rx\n"},
        {{"--bogus", "-r"}, "Unknown option --bogus\n"},
        {{"--verfy"}, "Unknown option --verfy: did you mean --verify?\n"},
        {{"--adaptor=B"}, "Unknown option --adaptor: did you mean --adapter?\n"},
        {{"--="}, "Unknown option --\n"},
        {{"--ver"}, "Ambiguous option --ver: --verify or --version?\n"},
        {{"--v", "0"}, "Ambiguous option --v: --vram, --verify or --version?\n"},
        {{"--reset=1", "-c"}, "Option --reset takes no value\n"},
        {{"--res"}, "Ambiguous option --res: --reset or --reset-wait?\n"},
    };
    // Words after the refused one, such as the "-r" behind "-x", must not add a second message, or
    // the comparison fails.
    for (const auto &c : cases) {
        const parsed result = parse(c.words);
        EXPECT_FALSE(result.ok) << c.words[0] << " " << c.printed;
        EXPECT_EQ(result.printed, c.printed);
    }
}

// Words are read from left to right, and what came before the refusal stays set while what follows
// is never read. "-c" is the probe: set when it stands before the wrong size, unset when it stands
// after.
TEST(OptionTable, ARefusalEndsTheReadingThere) {
    EXPECT_TRUE(parse({"-c", "-s", "0"}).options.console);
    EXPECT_FALSE(parse({"-s", "0", "-c"}).options.console);
    EXPECT_FALSE(parse({"-u", "word", "-r"}).options.reset);
    // The same holds letter by letter within one word: c is taken before the unknown x stops the
    // reading, but not when x comes first.
    EXPECT_TRUE(parse({"-cx"}).options.console);
    EXPECT_FALSE(parse({"-xc"}).options.console);
    EXPECT_FALSE(parse({"--verfy", "-c"}).options.console);
}

// With "-c" read first the session runs after a refusal: on the values it had.
TEST(OptionTable, ARefusedValueLeavesTheOptionAsItWas) {
    // The refused 256 must not be stored, so the field keeps 0, its value without the option.
    EXPECT_EQ(parse({"-c", "--latency", "256"}).options.latency_ms, 0);
    // An earlier good value counts as what the option had: 2 is stored, 999 is refused, 2 remains.
    EXPECT_EQ(parse({"-c", "--latency", "2", "--latency=999"}).options.latency_ms, 2);
    EXPECT_EQ(parse({"-c", "--timeout", "3600001"}).options.timeout_ms, 5000);
}

// find_info_request gets only the words and reports no errors: it passes over unknown options,
// wrong values and stray words, where parse_options would stop. It does have to know which options
// take values: in "-v 1 2 3 --help" the last word is the fourth value, and in "-fh" the h is a
// file name. The first request wins, "--" ends the search, and "--ver" asks for nothing because it
// could also be --verify.
TEST(OptionTable, HelpAndVersionAreFoundAnywhereButAsAValue) {
    const struct {
        std::vector<std::string> words;
        info_request request;
    } cases[] = {
        {{"--help"}, info_request::help},
        {{"-h"}, info_request::help},
        {{"-rh"}, info_request::help},
        {{"--he"}, info_request::help},
        {{"-V"}, info_request::version},
        {{"--vers"}, info_request::version},
        {{"--ver"}, info_request::none},
        {{"-fh"}, info_request::none},
        {{"--", "--help"}, info_request::none},
        {{"-x", "--bogus", "-r", "--", "-h"}, info_request::none},
        {{"-x", "--verfy", "word", "-h"}, info_request::help},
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
        // A copy, because the table is const and the arguments have to be writable. It lives until
        // the end of the round, longer than the pointers into it are used.
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "ferrule");
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        // No closing null is added here, so the size of argv is the argument count itself.
        EXPECT_EQ(find_info_request(static_cast<int>(argv.size()), argv.data()), c.request)
            << c.words[0];
    }
}

// This is about misspellings and not about shortened names: "ex" begins --exe and --exec but has
// no nearest option. Case hardly matters, since "VERIFY" finds verify although its six letters all
// differ in case. An empty word finds nothing.
TEST(OptionTable, NearestLongNameOnlyWhenClose) {
    const struct {
        const char *typed;
        const char *nearest; // null: none is close enough
    } cases[] = {
        {"verfy", "verify"},    {"verfiy", "verify"}, {"adaptor", "adapter"}, {"helpme", "help"},
        {"Version", "version"}, {"VERIFY", "verify"}, {"lst", "list"},        {"timout", "timeout"},
        {"consle", "console"},  {"verbose", nullptr}, {"x", nullptr},         {"ex", nullptr},
        {"bogus", nullptr},     {"", nullptr},
    };
    for (const auto &c : cases) {
        const option_entry *nearest = nearest_long_option(c.typed);
        // EXPECT_STREQ takes two null pointers as equal and a null as different from any string,
        // so the rows without a near option go through the same check.
        EXPECT_STREQ(nearest != nullptr ? nearest->long_name : nullptr, c.nearest) << c.typed;
    }
}

// Ties what is printed to the string usage_text returns, so a line added to only one of them fails
// here.
TEST(OptionTable, UsageTextKeepsItsWords) {
    testing::internal::CaptureStdout();
    print_usage();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), usage_text());
}

// One text, every option on a line of its own with its letter, value and description,
// and no line wider than a terminal that has not been widened.
TEST(OptionTable, HelpNamesEveryOptionWithin80Columns) {
    testing::internal::CaptureStdout();
    print_help();
    fflush(stdout);
    const std::string help = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::istringstream stream(help);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    // Stops the test at once if the help is missing or far too short, instead of failing once for
    // each option below.
    ASSERT_GT(lines.size(), option_table().size());
    for (const std::string &line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
        // The width above is counted in characters, where a tab is one but moves the terminal's
        // cursor by up to eight columns. Without tabs the count is the real width of ASCII text.
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
    for (const option_entry &option : option_table()) {
        // Builds the start of the line as the help should show it. An option without a letter gets
        // six spaces, as many as "  -f, " takes, so that the long names stand in one column.
        std::string names =
            option.letter != '\0' ? std::string("  -") + option.letter + ", " : std::string(6, ' ');
        names += std::string("--") + option.long_name;
        if (option.value_name != nullptr) names += std::string(" ") + option.value_name;
        // The description's first words follow the names on the same line.
        const std::string help_start = std::string(option.help).substr(0, 12);
        // The two spaces after the names mark where they end. Without them a name would also match
        // the start of a longer one, and an option without a value in the table would match a line
        // that shows one.
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.starts_with(names + "  ") && line.find(help_start) != std::string::npos;
        });
        EXPECT_TRUE(listed) << names;
    }
    // The help is a text of its own and must not carry the usage text's opening line.
    EXPECT_EQ(help.find("Usage: ferrule parameters..."), std::string::npos);
    EXPECT_NE(help.find("  128+N  the run was stopped by signal N"), std::string::npos);
}

// The manual writes a dash as "\-", inside a long name too.
std::string in_manual(const char *long_name) {
    // Each backslash is doubled for C++ only, so the text starts with the four characters \-\- and
    // "reset-wait" becomes \-\-reset\-wait.
    std::string text = "\\-\\-";
    for (const char *c = long_name; *c != '\0'; ++c)
        text += *c == '-' ? std::string("\\-") : std::string(1, *c);
    return text;
}

TEST(OptionTable, ManualPageNamesEveryOption) {
    const std::string manual = read_text(MANUAL_PAGE);
    // read_text gives an empty string for a page it could not open; stopping here tells that apart
    // from a page that lacks options.
    ASSERT_FALSE(manual.empty());
    for (const option_entry &option : option_table()) {
        if (option.letter != '\0') {
            // A plain search through the whole page. Matching a letter as a word of its own is
            // what names does, for the synopsis.
            EXPECT_NE(manual.find(std::string("\\-") + option.letter), std::string::npos)
                << option.letter;
        }
        EXPECT_NE(manual.find(in_manual(option.long_name)), std::string::npos) << option.long_name;
    }
}

// `name` in `text` as a word of its own: "\-v" not as the start of "\-\-verify" or
// "\-vx", nor as the end of "\-\-v".
bool names(const std::string &text, const std::string &name) {
    // An occurrence that is only part of a longer word does not end the search; it goes on one
    // character further, since a proper one may follow.
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const auto after = at + name.size();
        // The first test keeps at - 2 from wrapping round below zero. Looking for "\-v" in "\-\-v"
        // finds it at 2, right after another "\-", and so rejects it.
        const bool starts = at < 2 || text.compare(at - 2, 2, "\\-") != 0;
        // The end of the text ends a word too. The cast is needed because isalnum is undefined for
        // a negative char, which a byte beyond ASCII may be.
        const bool ends =
            after == text.size() || std::isalnum(static_cast<unsigned char>(text[after])) == 0;
        if (starts && ends) return true;
    }
    return false;
}

// The SYNOPSIS names every option, by its letter where it has one.
TEST(OptionTable, ManualSynopsisNamesEveryOption) {
    const std::string manual = read_text(MANUAL_PAGE);
    const auto start = manual.find(".SH SYNOPSIS\n");
    // Has to stop the test: substr throws when it is given npos as its start.
    ASSERT_NE(start, std::string::npos);
    // Searching from start + 1 skips the section's own heading and finds the next one. If no
    // heading follows, the length is npos - start, which substr cuts to the end of the page.
    const std::string synopsis = manual.substr(start, manual.find(".SH ", start + 1) - start);
    for (const option_entry &option : option_table()) {
        // For an option with a letter, the long name alone in the synopsis is not enough.
        const std::string name = option.letter != '\0' ? std::string("\\-") + option.letter
                                                       : in_manual(option.long_name);
        EXPECT_TRUE(names(synopsis, name)) << name;
    }
}

} // namespace
