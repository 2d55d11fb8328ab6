// The --until and --fail-on patterns against lines of console text, fed as the console
// loop feeds them.
#include <gtest/gtest.h>
#include <string>

#include "console/line_patterns.h"

using namespace ferrule;

namespace {

// Feeds `text` a byte at a time, as the console loop does, and returns the source of the
// pattern that ended the session, or "" when none did.
std::string first_match(line_patterns &watch, const std::string &text) {
    for (const char c : text) {
        const line_match found = match_lines(watch, {&c, 1});
        if (found.pattern != nullptr) return found.pattern->source;
    }
    return "";
}

void watch(line_patterns &w, pattern_use use, const char *source) {
    std::string error;
    ASSERT_TRUE(add_line_pattern(w, use, source, error)) << source << ": " << error;
}

TEST(TextWatch, MatchesWholeLinesAndAFailureWins) {
    const struct {
        const char *what;
        std::string text;
        std::string matched;
    } cases[] = {
        {"no line ended yet", "PASS", ""},
        {"\\n", "PASS\n", "PASS$"},
        {"\\r\\n", "PASS\r\n", "PASS$"},
        {"a \\r inside is kept", "PA\rSS\n", ""},
        {"both on one line", "PASS FAIL\n", "FAIL"},
        {"the first line decides", "FAIL\nPASS\n", "FAIL"},
        {"the other way round", "xPASS\nFAIL\n", "PASS$"},
        {"a 0 byte is a character", std::string("PA\0SS FAIL\n", 11), "FAIL"},
        {"anchored at the line's start", "x\nyPASS\nPASS\n", "PASS$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        line_patterns w;
        watch(w, pattern_use::until, "PASS$");
        watch(w, pattern_use::fail_on, "FAIL");
        EXPECT_EQ(first_match(w, c.text), c.matched);
    }
}

// Up to the bound the whole line is matched; past it, its first part, with no end for "$".
TEST(TextWatch, MatchesALongLineUpToTheBound) {
    const std::string whole(LONGEST_MATCHED_LINE, 'x');
    {
        line_patterns w;
        watch(w, pattern_use::until, "^x+$");
        EXPECT_EQ(first_match(w, whole + "\n"), "^x+$");
    }
    {
        line_patterns w;
        watch(w, pattern_use::until, "x$");
        EXPECT_EQ(first_match(w, whole + "\r\n"), "x$"); // the "\r" is not the line's
    }
    {
        line_patterns w;
        watch(w, pattern_use::until, "x$");
        EXPECT_EQ(first_match(w, whole + "x\n"), ""); // one byte past the bound
    }
    {
        line_patterns w;
        watch(w, pattern_use::until, "^x+$");
        watch(w, pattern_use::fail_on, "^x+y");
        watch(w, pattern_use::until, "^x+z");
        EXPECT_EQ(first_match(w, whole + "yz\n"), "");
        EXPECT_EQ(first_match(w, "next xz\n"), ""); // the line after is a line of its own
        EXPECT_EQ(first_match(w, "xz\n"), "^x+z");
    }
}

TEST(TextWatch, RefusesAPatternThatDoesNotCompile) {
    for (const char *source :
         {"(", "a{2,1}", "[z-a]", "ends in \\", "two\nlines", "(a)\\1", "x(y)z\\2",
          "a{255}{255}{255}", "((a{100}){100}){100}", "x{20000}", "\\<word"}) {
        line_patterns w;
        std::string error;
        EXPECT_FALSE(add_line_pattern(w, pattern_use::until, source, error)) << source;
        EXPECT_FALSE(error.empty()) << source;
        EXPECT_TRUE(w.patterns.empty());
    }
}

// What users write today keeps the meaning grep -E gives it, bytes as characters.
TEST(TextWatch, ReadsExtendedSyntaxAsGrepDoes) {
    const struct {
        const char *pattern;
        std::string line;
        bool matches;
    } cases[] = {
        {"[[:alpha:]]+ failed", "test three failed", true},
        {"[[:alpha:]]+ failed", "test 3 failed", false},
        {"^[[:digit:]]{2,3}$", "1234", false},
        {"^[[:digit:]]{2,3}$", "123", true},
        {"^(ok|not ok) [0-9]+$", "not ok 12", true},
        {"^ok|done$", "all done", true},
        {"a.b", std::string("a\0b", 3), true},
        {"^.$", "\xe9", true},
        {"f+++++++++++++++++++++++++++++++++++++ai", "ffai", true},
        {"\\bword\\b", "a word here", true},
        {"\\bword\\b", "swordfish", false},
        {"[.]", "x", false},
        {"PASS$", "PASS ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        line_patterns w;
        watch(w, pattern_use::until, c.pattern);
        EXPECT_EQ(first_match(w, c.line + "\n"), c.matches ? c.pattern : "");
    }
}

} // namespace
