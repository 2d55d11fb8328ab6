/*
 * Gathers what the run reports and turns it into a JUnit file at the end. start_junit_report swaps
 * in a sink whose junit_write sorts reports by level into the shared junit_report, then hands them
 * to the sink that was there before. end_junit_report takes the sink out, adds run_case's verdict
 * after the TAP cases and writes the file. The sink holds the report's address, so the report must
 * stay alive while the sink is installed.
 */
#include "run/junit_report.h"

#include "common/tuning.h"
#include "common/wall_clock.h"
#include "console/tap_reader.h"
#include "files/replace_file.h"

namespace ferrule {

namespace {

// Feeds two stores from the same text: the capped copy for the report, and the line being
// gathered, which goes on past that cap. A line split between two calls is joined, as `line` lives
// in the report.
void take_console_text(junit_report &report, std::string_view text) {
    // Can't wrap below zero, as the copy grows only here and by no more than `room`: with 10 bytes
    // of room, a text of 25 adds 10 and counts 15 as left out.
    const size_t room = LONGEST_REPORTED_CONSOLE_TEXT - report.console.size();
    report.console.append(text.substr(0, room));
    if (text.size() > room) report.console_left += text.size() - room;
    for (const char c : text) {
        if (c != '\n') {
            if (report.line.size() < LONGEST_MATCHED_LINE) report.line += c;
            continue;
        }
        if (!report.line.empty() && report.line.back() == '\r') report.line.pop_back();
        report.last_line = std::move(report.line);
        report.line.clear();
    }
}

// A TAP line of the console's text, as the session read it: a test case of its own.
void take_tap_line(junit_report &report, std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const tap_line line = read_tap_line(text);
    junit_case c;
    c.name = line.kind == tap_line_kind::bail_out ? "Bail out!" : line.name;
    if (line.kind == tap_line_kind::test && c.name.empty())
        c.name = "test " + std::to_string(line.number);
    const bool is_failure =
        line.kind == tap_line_kind::bail_out || (!line.ok && line.directive == tap_directive::none);
    if (is_failure) {
        c.result = junit_result::failed;
        c.message = std::string(text);
    } else if (line.directive != tap_directive::none) {
        c.result = junit_result::skipped;
        c.message = (line.directive == tap_directive::todo ? "TODO " : "") + line.reason;
    }
    report.tap_cases.push_back(c);
}

bool junit_write(void *context, report_level level, std::string_view text) {
    auto &junit = *static_cast<junit_report *>(context);
    switch (level) {
    case report_level::console_text:
        take_console_text(junit, text);
        break;
    case report_level::tap_test:
        take_tap_line(junit, text);
        break;
    case report_level::run_event:
        // Copied at the event, since later console text replaces `last_line`.
        if (text.rfind("session: --fail-on ", 0) == 0) junit.fail_on_line = junit.last_line;
        break;
    case report_level::error:
    case report_level::failure:
        junit.said.append(text);
        break;
    default:
        break;
    }
    return junit.passed.write(junit.passed.context, level, text);
}

bool junit_flush(void *context) {
    auto &junit = *static_cast<junit_report *>(context);
    return junit.passed.flush(junit.passed.context);
}

// The first line of what was said, without the line breaks around it.
std::string first_line(const std::string &said) {
    const size_t start = said.find_first_not_of('\n');
    if (start == std::string::npos) return {};
    // For "\nbad\nmore" this takes 3 bytes from position 1; without a second break the length is
    // huge and substr stops at the end of the text.
    return said.substr(start, said.find('\n', start) - start);
}

// What the run came to, for the case that stands for it (the program's, or one beside
// the TAP tests): nothing to add when it passed, or when TAP already says why it failed.
bool run_case(const junit_report &report, outcome result, const char *max_time, junit_case &c) {
    c.name = report.case_name;
    if (succeeded(result)) {
        return !report.tap;
    }
    if (result.kind == outcome_kind::timed_out) {
        c.result = junit_result::failed;
        c.message = std::string("timed out after --max-time ") + (max_time ? max_time : "") + " s";
        return true;
    }
    if (result.kind == outcome_kind::failed && !report.fail_on_line.empty()) {
        c.result = junit_result::failed;
        c.message = report.fail_on_line;
        return true;
    }
    if (result.kind == outcome_kind::failed && report.tap && report.said.empty()) {
        // A failed TAP test already tells why the run failed; another case would count the failure
        // twice.
        for (const junit_case &tap : report.tap_cases)
            if (tap.result == junit_result::failed) return false;
        c.result = junit_result::failed;
        c.message = "the TAP plan does not count the tests that ran";
        return true;
    }
    // What is left, such as a lost adapter or a failure that ferrule described itself, is an error
    // rather than a failed test.
    c.result = junit_result::error;
    c.message = first_line(report.said);
    if (c.message.empty()) c.message = outcome_text(result);
    c.text = report.said;
    return true;
}

} // namespace

junit_report::~junit_report() {
    // Left in place, the sink would write through a pointer to a report that is gone.
    if (started) set_report_sink(passed);
}

void start_junit_report(junit_report &report, const char *path, const std::string &case_name,
                        bool tap) {
    report.path = path;
    report.case_name = case_name;
    report.tap = tap;
    report.start = std::chrono::steady_clock::now();
    report.timestamp = local_time_iso8601();
    report.passed = set_report_sink({junit_write, junit_flush, &report});
    report.started = true;
}

bool end_junit_report(junit_report &report, outcome result, const char *max_time,
                      file_error &error) {
    // Done first, so that nothing reported from here on changes what is being written; `started`
    // then keeps the destructor from putting the sink back a second time.
    set_report_sink(report.passed);
    report.started = false;
    junit_suite suite;
    suite.name = "ferrule";
    suite.timestamp = report.timestamp;
    suite.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - report.start).count();
    suite.cases = report.tap_cases;
    junit_case c;
    if (run_case(report, result, max_time, c)) suite.cases.push_back(c);
    suite.system_out = report.console;
    if (report.console_left > 0)
        suite.system_out += "\n[" + std::to_string(report.console_left) + " more bytes left out]\n";
    const std::string xml = junit_xml(suite);
    return replace_file(report.path, reinterpret_cast<const uint8_t *>(xml.data()), xml.size(),
                        error);
}

} // namespace ferrule
