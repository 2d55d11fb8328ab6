#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "common/outcome.h"
#include "common/reporter.h"
#include "files/file_error.h"
#include "run/junit_xml.h"

namespace ferrule {

// --junit: a JUnit XML report of the run, gathered by a sink of the reporter as the run
// goes (the console's text, what ferrule said of failures, the TAP tests, the patterns'
// events) and written whole at the end, or not at all. What the terminal shows is
// unchanged: the sink passes every report on to the sink it replaced.
struct junit_report {
    const char *path = nullptr;
    std::string case_name; // the one test case without --tap: the program (-f)
    bool tap = false;      // --tap: a test case for each TAP test line
    std::chrono::steady_clock::time_point start;
    std::string timestamp;
    std::string console;      // the console's text, up to LONGEST_REPORTED_CONSOLE_TEXT
    size_t console_left = 0;  // the bytes of it past that
    std::string line;         // the console's line being gathered
    std::string last_line;    // the last whole line, for the --fail-on failure
    std::string fail_on_line; // the line a --fail-on matched
    std::string said;         // what ferrule said of failures, in order
    std::vector<junit_case> tap_cases;
    report_sink passed;
    bool started = false;

    junit_report() = default;
    junit_report(const junit_report &) = delete;
    junit_report &operator=(const junit_report &) = delete;
    // Puts the replaced sink back, if end_junit_report has not.
    ~junit_report();
};

// Puts the report's sink in place.
void start_junit_report(junit_report &report, const char *path, const std::string &case_name,
                        bool tap);

// Puts back the replaced sink and writes the report of a run that came to `result`
// (`max_time` as given, for a time-out) through replace_file: whole or not at all.
// Returns false, with why in `error`, when it could not be written.
bool end_junit_report(junit_report &report, outcome result, const char *max_time,
                      file_error &error);

} // namespace ferrule
