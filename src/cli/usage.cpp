#include "cli/usage.h"

#include <string>

#include "cli/option_table.h"

namespace ferrule {

void print_usage(report_level level) {
    report_line(level, "\nUsage: ferrule parameters...");
    for (const option_entry &option : option_table())
        if (option.usage != nullptr) report_line(level, option.usage);
    report_line(level, "\nData are secured using CRC8.");
}

void print_help() {
    constexpr report_level level = report_level::data;
    print_usage(level);
    report_line(level, "\nOptions:");
    for (const option_entry &option : option_table()) {
        std::string names = "  ";
        if (option.letter != '\0') names += std::string("-") + option.letter + ", ";
        names += std::string("--") + option.long_name;
        if (option.value_name != nullptr) names += std::string(" ") + option.value_name;
        report(level, "%-26s %s\n", names.c_str(), option.help);
    }
    report_line(level, "\nExit status:");
    report_line(level, "\t0 the run did what was asked");
    report_line(level, "\t1 it failed: adapter, link, input or output file, memory, or a --verify "
                       "read-back that differs from what was sent");
    report_line(level, "\t2 the command line was refused: a wrong value, no file, a missing input "
                       "file or -p directory");
    report_line(level, "\t128+N with -c: the session was ended by signal N (130 for Ctrl+C)");
}

} // namespace ferrule
