/*
 * Warns about given options that the chosen run has no use for. Options are walked in command-line
 * order, repeats are skipped, and the option's table row is tested against the run's bit and the
 * other options given. The row supplies the reason text, so the wording of a rule belongs in the
 * table. The options themselves are left unchanged.
 */
#include "cli/ignored_options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// An --exe run has a bit of its own, although its mode is execute, so a table row can treat it
// apart from -e.
unsigned run_of(const cli_options &options) {
    return options.exe_output != nullptr ? RUNS_EXE_FILE : runs_of(options.mode);
}

// The option that chose the run, for "ignored by -u"; empty for a run without one.
std::string run_name(const cli_options &options) {
    if (options.exe_output != nullptr) return "--exe";
    if (options.mode == operation::none) return {};
    return std::string("-") + options.mode_letter;
}

std::string spelled(const given_option &given) {
    if (given.by_long_name || given.entry->letter == '\0')
        return std::string("--") + given.entry->long_name;
    return std::string("-") + given.entry->letter;
}

bool was_given(const cli_options &options, const char *long_name) {
    return std::any_of(options.given.begin(), options.given.end(), [&](const given_option &g) {
        return strcmp(g.entry->long_name, long_name) == 0;
    });
}

// Why the run does nothing with `entry`, or null when it uses it; `by_run` says whether
// the run itself is the reason.
const char *why_ignored(const option_entry &entry, const cli_options &options, bool &by_run) {
    const unsigned run = run_of(options);
    const needs &wants = entry.wants;
    by_run = false;
    const bool option_missing =
        wants.option != nullptr && !was_given(options, wants.option) &&
        (wants.or_option == nullptr || !was_given(options, wants.or_option));
    // An unmet need, be it the kind of run or another option, is tested first and leaves by_run
    // false, so the warning gives the reason without naming the run.
    if ((wants.runs & run) == 0 || option_missing) return wants.why;
    for (const ignored_by &ignored : entry.ignored) {
        if ((ignored.runs & run) == 0) continue;
        by_run = true;
        return ignored.why;
    }
    return nullptr;
}

// Compares table entries, not spellings, so the short and long forms of one option share a single
// warning.
bool said_before(const cli_options &options, size_t index) {
    return std::any_of(
        options.given.begin(), options.given.begin() + static_cast<long>(index),
        [&](const given_option &g) { return g.entry == options.given[index].entry; });
}

} // namespace

void warn_of_ignored_options(const cli_options &options) {
    const std::string run = run_name(options);
    for (size_t i = 0; i < options.given.size(); ++i) {
        if (said_before(options, i)) continue;
        bool by_run = false;
        const char *why = why_ignored(*options.given[i].entry, options, by_run);
        if (why == nullptr) continue;
        const std::string by = by_run && !run.empty() ? " by " + run : std::string();
        report(report_level::warning, "ferrule: %s ignored%s: %s\n",
               spelled(options.given[i]).c_str(), by.c_str(), why);
    }
}

} // namespace ferrule
