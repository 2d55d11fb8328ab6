// The console's text read as TAP: what each line says, and what a stream comes to.
#include <gtest/gtest.h>

#include <vector>

#include "console/tap_reader.h"

namespace {

using namespace ferrule;

TEST(TapReader, ReadsEachKindOfLine) {
    const struct {
        std::string text;
        tap_line_kind kind;
        // The count for a plan, the test's own number for a test, and 0 when a line gives none, as
        // a lone "ok" does.
        int number;
        bool ok;
        // Comes without the leading dash, the directive or a trailing carriage return. An escaped
        // \# stays in the name, backslash included, and starts no directive.
        std::string name;
        // Matched in either case, and "skipped" counts as skip. An unknown word after # gives
        // none, yet still ends the name. A plan's SKIP is not reported.
        tap_directive directive;
        // The text after the directive's word and any colon, or after "Bail out!".
        std::string reason;
    } cases[] = {
        {"1..4", tap_line_kind::plan, 4, false, "", tap_directive::none, ""},
        {"1..0 # SKIP no pad", tap_line_kind::plan, 0, false, "", tap_directive::none, ""},
        {"1..4 tests", tap_line_kind::other, 0, false, "", tap_directive::none, ""},
        {"ok 1 - boots\r", tap_line_kind::test, 1, true, "boots", tap_directive::none, ""},
        {"not ok 2 gpu fifo", tap_line_kind::test, 2, false, "gpu fifo", tap_directive::none, ""},
        {"ok", tap_line_kind::test, 0, true, "", tap_directive::none, ""},
        {"ok 3 - cdrom # SKIP no disc", tap_line_kind::test, 3, true, "cdrom", tap_directive::skip,
         "no disc"},
        {"not ok 4 - spu #todo: reverb", tap_line_kind::test, 4, false, "spu", tap_directive::todo,
         "reverb"},
        {"ok 5 - a \\# b # skipped", tap_line_kind::test, 5, true, "a \\# b", tap_directive::skip,
         ""},
        {"not ok 6 - x # because", tap_line_kind::test, 6, false, "x", tap_directive::none, ""},
        {"Bail out! no memory card", tap_line_kind::bail_out, 0, false, "", tap_directive::none,
         "no memory card"},
        {"okay then", tap_line_kind::other, 0, false, "", tap_directive::none, ""},
        {"  ok 1 - a subtest", tap_line_kind::other, 0, false, "", tap_directive::none, ""},
        {"TAP version 13", tap_line_kind::other, 0, false, "", tap_directive::none, ""},
        {"# ok 1", tap_line_kind::other, 0, false, "", tap_directive::none, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const tap_line line = read_tap_line(c.text);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.number, c.number);
        EXPECT_EQ(line.ok, c.ok);
        EXPECT_EQ(line.name, c.name);
        EXPECT_EQ(line.directive, c.directive);
        EXPECT_EQ(line.reason, c.reason);
    }
}

// The verdict after each line of a stream.
TEST(TapReader, DecidesWhenThePlanIsCompleteOrTheStreamBails) {
    // One-letter names let each row's verdicts be read against its lines.
    constexpr tap_verdict R = tap_verdict::running;
    constexpr tap_verdict P = tap_verdict::passed;
    constexpr tap_verdict F = tap_verdict::failed;
    const struct {
        const char *what;
        std::vector<std::string> lines;
        // One verdict for each line, in the same order, so a verdict that comes too early fails
        // the row as well.
        std::vector<tap_verdict> verdicts;
    } cases[] = {
        {"plan first, all pass", {"TAP version 13", "1..2", "ok 1", "ok 2"}, {R, R, R, P}},
        {"plan last", {"ok 1", "ok 2 # SKIP", "1..2"}, {R, R, P}},
        {"a failure waits for the plan", {"1..2", "not ok 1", "ok 2"}, {R, R, F}},
        {"a TODO failure does not count", {"1..1", "not ok 1 # TODO later"}, {R, P}},
        {"bail out", {"1..3", "ok 1", "Bail out! hung"}, {R, R, F}},
        {"incomplete", {"1..3", "ok 1", "ok 2"}, {R, R, R}},
        {"plan last, a test missing", {"ok 1", "1..2"}, {R, F}},
        {"more tests than planned", {"1..1", "ok 1", "ok 2"}, {R, P, F}},
        {"nothing to run", {"1..0"}, {P}},
        {"two plans", {"1..1", "1..1"}, {R, F}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A reader carries its plan and results from line to line, so each row needs a new one.
        tap_reader reader;
        std::vector<tap_verdict> verdicts;
        for (const std::string &text : c.lines)
            verdicts.push_back(take_tap_line(reader, read_tap_line(text)));
        // Passed is not final: with 1..1, "ok 1" gives passed, then "ok 2" turns it to failed. A
        // failed test waits for the plan to be complete, while a bail-out fails at once.
        EXPECT_EQ(verdicts, c.verdicts);
    }
}

// Lines are gathered however the text arrives; the first failure is named for the verdict.
TEST(TapReader, GathersLinesAcrossPiecesOfText) {
    tap_reader reader;
    std::vector<tap_line> lines;
    // The first cut falls inside "not", so the second test is read correctly only if "no" is kept
    // until the next piece.
    for (const std::string_view piece : {"1..2\nok 1 - a\nno", "t ok 2 - b\n", "tail"}) {
        std::string_view rest = piece;
        while (!rest.empty()) {
            tap_line line;
            bool ended = false;
            // A call ends at most one line and returns how much text it used; the rest is offered
            // again, so the first piece takes several calls. A return of 0 would keep this loop
            // from ending.
            rest.remove_prefix(gather_tap_text(reader, rest, line, ended));
            if (ended) lines.push_back(line);
        }
    }
    // Asserted, since lines[2] is read next. The three are the plan and two tests; "tail" has no
    // newline and stays in the reader.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].name, "b");
    EXPECT_EQ(reader.line, "tail");
    // Gathering alone judges nothing; the failure is recorded once the lines are taken.
    for (const tap_line &line : lines)
        take_tap_line(reader, line);
    EXPECT_EQ(reader.first_failure, "not ok 2 - b");
}

} // namespace
