#pragma once
#include <string>
#include <vector>

namespace ferrule {

// A JUnit XML report of one run, as CI systems read it: `failure` for what the test
// program said went wrong, `error` for what kept it from being tested.
enum class junit_result { passed, failed, error, skipped };

struct junit_case {
    std::string name;
    junit_result result = junit_result::passed;
    std::string message; // failure, error, skipped: one line
    std::string text;    // failure, error: what more was said
};

struct junit_suite {
    std::string name;
    std::string timestamp; // ISO 8601
    double seconds = 0;
    std::vector<junit_case> cases;
    std::string system_out; // the console's text
};

// The report as a document, one testsuite in a testsuites element. Every text is escaped
// for XML 1.0: markup characters as entities, and what XML may not hold at all (control
// bytes, bytes that are not UTF-8) as \xhh text; no CDATA section is written, so "]]>"
// in the text is only text.
std::string junit_xml(const junit_suite &suite);

} // namespace ferrule
