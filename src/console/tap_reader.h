#pragma once
#include <string>
#include <string_view>

namespace ferrule {

// --tap: the console's text read as TAP (the Test Anything Protocol, versions 12 and 13):
// a plan "1..N", test lines "ok N - name" and "not ok N - name" with "# SKIP" or "# TODO"
// directives, "Bail out!". Anything else (a version line, comments, indented YAML or
// subtests, the program's own text) is passed over.

enum class tap_line_kind { other, plan, test, bail_out };
enum class tap_directive { none, skip, todo };

// What one line of text says.
struct tap_line {
    tap_line_kind kind = tap_line_kind::other;
    int number = 0;   // plan: N of "1..N"; test: its number, 0 when it has none
    bool ok = false;  // test: "ok" rather than "not ok"
    std::string name; // test: its description without the leading "- "
    tap_directive directive = tap_directive::none;
    std::string reason; // the directive's text, or the bail out's
};

// Reads one line (without its line break).
tap_line read_tap_line(std::string_view text);

// What the run comes to: going on, passed (the plan complete and no test failed, a TODO
// test's failure not counted), or failed (a bail out, a failure once the plan is complete,
// or a plan given last that does not match the tests seen).
enum class tap_verdict { running, passed, failed };

// A TAP stream as it is read, line by line.
struct tap_reader {
    std::string line;          // the line being gathered
    bool line_cut = false;     // it grew past LONGEST_MATCHED_LINE
    int planned = -1;          // the plan's N, once read
    int seen = 0;              // test lines read
    int failed = 0;            // of them, failures that count
    std::string first_failure; // "not ok 3 - name", for the verdict
};

// Takes one line's meaning into `reader` and returns the verdict so far.
tap_verdict take_tap_line(tap_reader &reader, const tap_line &line);

// Gathers the console's text into lines; at a line end, the line read into `read` and
// `ended` set. Returns how far `text` was taken (up to and with the line break).
size_t gather_tap_text(tap_reader &reader, std::string_view text, tap_line &read, bool &ended);

} // namespace ferrule
