#include "run/adapter_choice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/reporter.h"
#include "ops/adapter_open.h"

namespace ferrule {

namespace {

constexpr const char *ENVIRONMENT_VARIABLE = "FERRULE_ADAPTER";

// Every adapter plugged in, or false once the failure is reported.
bool find_adapters(adapter &port, std::vector<adapter_info> &found) {
    const int count = port.list(found);
    if (count >= 0) return true;
    report(report_level::error, "Unable to list USB devices: %d (%s)\n", count, port.error_text());
    return false;
}

void print_list(report_level level, const char *indent, const std::vector<adapter_info> &found) {
    for (std::size_t i = 0; i < found.size(); ++i)
        report(level, "%s%zu: %s\n", indent, i, describe_adapter(found[i]).c_str());
}

} // namespace

outcome list_adapters(adapter &port) {
    std::vector<adapter_info> found;
    if (!find_adapters(port, found)) return FAILED;
    if (found.empty()) {
        report(report_level::error, "No 0403:6001 adapter is plugged in.\n");
        return FAILED;
    }
    print_list(report_level::data, "", found);
    if (std::any_of(found.begin(), found.end(),
                    [](const adapter_info &info) { return info.denied; }))
        report_no_permission();
    return DONE;
}

bool choose_adapter(adapter &port, const adapter_spec &spec, adapter_choice &choice) {
    std::vector<adapter_info> &found = choice.found;
    if (!find_adapters(port, found)) return false;
    if (spec.text == nullptr) {
        // Nothing plugged in: the open says so, as it always has.
        if (found.empty()) return true;
        choice.index = 0;
        port.choose(found[0].place);
        if (found.size() > 1)
            report(report_level::warning,
                   "ferrule: %zu adapters are plugged in; using the first, %s\n"
                   "ferrule: choose one with --adapter SERIAL, BUS:DEVICE or INDEX, or in "
                   "FERRULE_ADAPTER; --list shows them\n",
                   found.size(), describe_adapter(found[0]).c_str());
        return true;
    }
    std::size_t index = 0;
    const std::string named = printable(spec.text);
    switch (match_adapter(spec, found, index)) {
    case MATCH_ONE:
        choice.index = index;
        port.choose(found[index].place);
        return true;
    case MATCH_SEVERAL:
        report(report_level::error,
               "More than one adapter matches %s '%s'; name one by BUS:DEVICE or INDEX:\n",
               spec.origin, named.c_str());
        break;
    case MATCH_NONE:
        if (found.empty()) {
            report(report_level::error,
                   "No adapter matches %s '%s': no 0403:6001 adapter is plugged in.\n", spec.origin,
                   named.c_str());
            return false;
        }
        report(report_level::error, "No adapter matches %s '%s'. Plugged in:\n", spec.origin,
               named.c_str());
        break;
    }
    print_list(report_level::error, "  ", found);
    return false;
}

void report_unanswered(const adapter_choice &choice) {
    const std::vector<adapter_info> &found = choice.found;
    if (found.size() < 2 || choice.index >= found.size()) return;
    report(report_level::failure, "The console did not answer behind adapter %zu: %s\n",
           choice.index, describe_adapter(found[choice.index]).c_str());
    report_line(report_level::failure, "Also plugged in:");
    for (std::size_t i = 0; i < found.size(); ++i)
        if (i != choice.index)
            report(report_level::failure, "  %zu: %s\n", i, describe_adapter(found[i]).c_str());
    report_line(report_level::failure,
                "If the console is behind another, name it with --adapter SERIAL, BUS:DEVICE or "
                "INDEX.");
}

bool adapter_from_environment(adapter_spec &spec) {
    if (spec.text != nullptr) return true; // --adapter wins
    const char *text = getenv(ENVIRONMENT_VARIABLE);
    if (text == nullptr || *text == '\0') return true;
    if (parse_adapter_spec(text, spec)) {
        spec.origin = ENVIRONMENT_VARIABLE;
        return true;
    }
    spec = adapter_spec{};
    report(report_level::failure, "Wrong adapter '%s' in %s\n", printable(text).c_str(),
           ENVIRONMENT_VARIABLE);
    return false;
}

} // namespace ferrule
