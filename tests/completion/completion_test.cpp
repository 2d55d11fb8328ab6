// The completion scripts the build writes from the option table, run in the shells they
// are for: every option offered, files after -f, --exe and "--file=", directories after
// -p, the serial numbers `ferrule --list` shows after --adapter, nothing where a number
// goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/option_table.h"
#include "support/console_dir.h"
#include "support/host_dir.h"

namespace {

using word_set = std::set<std::string>;

// `ferrule --list` with two adapters whose serial numbers can be typed as shown, one whose
// serial number shows with an escape, and one whose serial number could not be read.
constexpr const char *FAKE_FERRULE =
    "#!/bin/sh\n"
    "[ \"$1\" = --list ] || exit 2\n"
    "echo 'ferrule 0.1.0'\n"
    "echo '0: Bus 001 Device 002, serial \"VC000001\", \"FT232R USB UART\"'\n"
    "echo '1: Bus 001 Device 003, serial \"VC000002\", \"TTL232R-3V3\"'\n"
    "echo '2: Bus 002 Device 004, serial \"A\\x1B9\", \"FT232R USB UART\"'\n"
    "echo '3: Bus 003 Device 005, serial unreadable, description unreadable'\n";

std::string single_quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A candidate as a shell shows it, without what the typed word already has and without
// fish's description after a tab: fish gives a value with its "--file=", zsh a long name
// that takes a value with its "=", and a directory may end in "/".
std::string bare(std::string word) {
    word = word.substr(0, word.find('\t'));
    const auto equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos && equals + 1 < word.size())
        word.erase(0, equals + 1);
    if (!word.empty() && (word.back() == '=' || word.back() == '/')) word.pop_back();
    return word;
}

// The scratch directory the shells complete in, with a `ferrule` on PATH that lists
// adapters.
struct completion_place {
    host_dir dir;
    completion_place() {
        for (const char *name : {"games", "served", "bin"})
            mkdir(dir.file(name).c_str(), 0755);
        for (const char *name : {"game.exe", "gamma.bin", "other.txt"})
            write_file(dir.file(name), {});
        const std::string fake = dir.file("bin/ferrule");
        const std::string text = FAKE_FERRULE;
        write_file(fake, {text.begin(), text.end()});
        chmod(fake.c_str(), 0755);
    }

    // What `shell` offers for the end of "ferrule LINE", for each of `lines`; one shell
    // does them all, as zsh's compinit alone takes seconds. A shell that fails says so in
    // the last line's words.
    std::vector<word_set> offered(const std::string &shell,
                                  const std::vector<std::string> &lines) const {
        std::string command =
            "cd " + single_quoted(dir.path) + " && PATH=" + single_quoted(dir.file("bin")) +
            ":\"$PATH\" timeout 120 " + shell + " " +
            single_quoted(std::string(COMPLETION_DRIVERS) + "/complete." + shell) + " " +
            single_quoted(COMPLETIONS_DIR);
        for (const std::string &line : lines)
            command += " " + single_quoted("ferrule " + line);
        FILE *pipe = popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) return {};
        std::string text;
        char chunk[512];
        size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            text.append(chunk, n);
        const int status = pclose(pipe);
        // Each line's words, then an empty line.
        std::vector<word_set> words(1);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string word = text.substr(start, end - start);
            if (word.empty()) {
                words.emplace_back();
            } else {
                words.back().insert(bare(word));
            }
            start = end + 1;
        }
        if (status != 0) words.back().insert("(exit status " + std::to_string(status) + ")");
        return words;
    }
};

struct completion_case {
    std::string line; // typed after "ferrule "
    word_set expected;
    bool exact; // false: these among others
};

// What each option's values are offered, after its letter, its long name and "--name=":
// a prefix to type and what it completes to.
std::vector<completion_case> value_cases() {
    using ferrule::value_kind;
    std::vector<completion_case> cases;
    for (const ferrule::option_entry &option : ferrule::option_table()) {
        if (option.values == 0) continue;
        std::string typed;
        word_set expected;
        switch (option.kind) {
        case value_kind::file:
            typed = "ga";
            expected = {"game.exe", "gamma.bin", "games"};
            break;
        case value_kind::directory:
            expected = {"bin", "games", "served"};
            break;
        case value_kind::adapter:
            expected = {"VC000001", "VC000002"};
            break;
        case value_kind::text:
            break;
        }
        const std::string name = std::string("--") + option.long_name;
        cases.push_back({name + " " + typed, expected, true});
        if (option.values == 1) cases.push_back({name + "=" + typed, expected, true});
        if (option.letter != '\0')
            cases.push_back({std::string("-") + option.letter + " " + typed, expected, true});
    }
    return cases;
}

word_set long_names() {
    word_set names;
    for (const ferrule::option_entry &option : ferrule::option_table())
        names.insert(std::string("--") + option.long_name);
    return names;
}

word_set letters() {
    word_set names;
    for (const ferrule::option_entry &option : ferrule::option_table())
        if (option.letter != '\0') names.insert(std::string("-") + option.letter);
    return names;
}

class Completion : public testing::TestWithParam<const char *> {};

TEST_P(Completion, OffersEveryOptionAndWhatItsValuesAre) {
    std::vector<completion_case> cases = {
        {"--", long_names(), true},
        {"-", letters(), false},
        {"-u --re", {"--reset", "--reset-wait"}, true},
        // Past the values of the options before.
        {"-e -f x --exe ga", {"game.exe", "gamma.bin", "games"}, true},
        {"-c -p s", {"served"}, true},
        {"-r --adapter=VC", {"VC000001", "VC000002"}, true},
        {"-v 0 0 1 ", {}, true},
        {"-v 0 0 1 1 -", {"-f", "-r"}, false},
    };
    const std::vector<completion_case> values = value_cases();
    cases.insert(cases.end(), values.begin(), values.end());
    std::vector<std::string> lines;
    for (const auto &c : cases)
        lines.push_back(c.line);
    const std::vector<word_set> offered = completion_place().offered(GetParam(), lines);
    ASSERT_EQ(offered.size(), cases.size() + 1) << "one group of words a line, then none";
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        if (c.exact) {
            EXPECT_EQ(offered[i], c.expected) << "ferrule " << c.line;
            continue;
        }
        for (const std::string &word : c.expected)
            EXPECT_TRUE(offered[i].count(word)) << "ferrule " << c.line << ": " << word;
    }
    EXPECT_EQ(offered.back(), word_set{}) << "after the last line";
}

std::string shell_name(const testing::TestParamInfo<const char *> &shell) {
    return shell.param;
}

INSTANTIATE_TEST_SUITE_P(, Completion, testing::Values("bash", "zsh", "fish"), shell_name);

} // namespace
