/*
 * Turns soak results into running totals and text. The tally's add folds in one report at a time,
 * format_tally prints the counters on one line, and describe lays out a single report over several
 * lines. Neither formatter changes what it is given, so both can be called at any point between
 * additions.
 */
#include "soak/report.h"

#include <cstdio>

namespace {

// Control and non-ASCII bytes as \xHH, so that a report prints whole.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        // Plain char may be signed: without the cast, 0xE9 would widen to a negative int and %02x
        // would give ffffffe9 rather than e9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// A report moves runs by one, but faults and violations by as many as it holds: a run with three
// violations adds 1 to runs and 3 to violations.
void soak_tally::add(const seed_report &report) {
    ++runs;
    faults += static_cast<uint64_t>(report.faults);
    if (report.succeeded)
        ++successes;
    else
        ++failures;
    if (!report.known_limit.empty()) ++known_limits;
    violations += report.violations.size();
}

std::string format_tally(const soak_tally &tally) {
    return "runs " + std::to_string(tally.runs) + ", faults injected " +
           std::to_string(tally.faults) + ", successes " + std::to_string(tally.successes) +
           ", failures " + std::to_string(tally.failures) + ", CRC-8 misses (known limit) " +
           std::to_string(tally.known_limits) + ", violations " + std::to_string(tally.violations);
}

std::string describe(const seed_report &report) {
    std::string text = report.session + " seed " + std::to_string(report.seed) + ":";
    for (const auto &arg : report.args)
        text += " " + arg;
    text += "\n  scenario: ";
    // The scenario's line breaks become "; " so that a schedule of several lines stays on one.
    for (char c : report.scenario)
        text += c == '\n' ? std::string("; ") : std::string(1, c);
    if (!report.program.empty()) text += "\n  program:\n" + report.program;
    text += "\n  status " + std::to_string(report.status) + "\n  stdout: " + escaped(report.out) +
            "\n  stderr: " + escaped(report.err);
    if (!report.known_limit.empty()) text += "\n  known limit: " + report.known_limit;
    for (const auto &violation : report.violations)
        text += "\n  VIOLATION: " + violation;
    if (!report.violations.empty())
        text += "\n  again: ferrule_soak --first " + std::to_string(report.seed) +
                " --seeds 1 --session " + report.session + " --show";
    return text + "\n";
}
