#include "cli/usage.h"

#include <string>
#include <string_view>

#include "cli/option_table.h"

namespace ferrule {

namespace {

constexpr size_t HELP_WIDTH = 80;         // columns of a terminal that has not been widened
constexpr size_t DESCRIPTION_COLUMN = 26; // where an option's description starts in --help
constexpr size_t EXIT_STATUS_COLUMN = 9;  // where the meaning of an exit status starts

// `lead`, then `text` from column `indent` on, broken between words into lines of at
// most HELP_WIDTH columns, each further line indented as the first.
void report_wrapped(report_level level, std::string_view lead, size_t indent,
                    std::string_view text) {
    std::string line(lead);
    // The two spaces count: at indent 9, "  128+N" (7 characters) just fits, and one more would
    // put it on a line of its own. The test for empty keeps an empty lead at indent 0 from
    // printing a blank line.
    if (!line.empty() && line.size() + 2 > indent) {
        report_line(level, line); // too long to leave two spaces before the text
        line.clear();
    }
    // Only ever pads: what is left of the lead is at least two short of `indent`, or empty.
    line.resize(indent, ' ');
    bool has_words = false;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The last word has no space after it; npos + 1 would wrap to 0 and take the same text
        // again without end.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // The 1 is the joining space: after 70 columns a 9-character word still fits, a
        // 10-character one moves down. A word too long for any line is not split but runs past the
        // width.
        if (has_words && line.size() + 1 + word.size() > HELP_WIDTH) {
            report_line(level, line);
            line.assign(indent, ' ');
            has_words = false;
        }
        if (has_words) line += ' ';
        line += word;
        has_words = true;
    }
    // The loop reports only lines that overflowed, so the last one is still held here.
    report_line(level, line);
}

// "  -f, --file FILE" and its description; an option without a letter lines up its
// long name with the others'.
void report_option(report_level level, const option_entry &option) {
    // Starting from a std::string makes + append the letter; on a bare literal it would move the
    // pointer.
    std::string names =
        option.letter != '\0' ? std::string("  -") + option.letter + ", " : "      ";
    names += std::string("--") + option.long_name;
    if (option.value_name != nullptr) names += std::string(" ") + option.value_name;
    report_wrapped(level, names, DESCRIPTION_COLUMN, option.help);
}

} // namespace

void print_usage() {
    constexpr report_level level = report_level::note;
    report_line(level, "\nUsage: ferrule parameters...");
    for (const option_entry &option : option_table())
        if (option.usage != nullptr) report_line(level, option.usage);
    report_line(level, "\nData are secured using CRC8.");
    // The lines above name only the first options; the rest are a command away.
    report_line(level, "Every option: ferrule --help");
}

void print_help() {
    constexpr report_level level = report_level::data;
    report_line(level, "Usage: ferrule [-r] [ACTION -f FILE] [OPTION]... [-c [-p DIR]]");
    report_line(level, "       ferrule --list | --help | --version");
    report_line(level, "");
    report_wrapped(level, "", 0,
                   "Drives a PlayStation's resident monitor through an FTDI USB adapter "
                   "(0403:6001): resets the console (-r, first), runs one action, then stays "
                   "attached (-c). Data are secured using CRC8.");
    report_line(level, "\nActions (of several, the last one given runs):");
    // This test and its opposite below split the table in two, so each entry is listed once, in
    // table order within its group.
    for (const option_entry &option : option_table())
        if (option.action != operation::none) report_option(level, option);
    report_line(level, "\nOptions:");
    for (const option_entry &option : option_table())
        if (option.action == operation::none) report_option(level, option);
    report_line(level, "");
    report_wrapped(level, "", 0,
                   "Letters may share a dash (-re is -r -e), a value may be attached "
                   "(-fgame.exe, --file=game.exe), a long name may be cut short where no "
                   "other begins the same (--lat 1), and -- ends the options. The whole "
                   "line is checked before the adapter is opened.");
    report_line(level, "\nExit status:");
    report_wrapped(level, "  0", EXIT_STATUS_COLUMN, "the run did what was asked");
    report_wrapped(level, "  1", EXIT_STATUS_COLUMN,
                   "it failed: adapter, link, input or output file, memory, a --verify "
                   "read-back that differs from what was sent, or a line that matched "
                   "--fail-on");
    report_wrapped(level, "  2", EXIT_STATUS_COLUMN,
                   "the command line was refused: an unknown option, a wrong value, a word "
                   "that is no option, no file, a missing input file or -p directory, an output "
                   "that cannot be written or is the input");
    report_wrapped(level, "  124", EXIT_STATUS_COLUMN, "--max-time ran out before the run ended");
    report_wrapped(level, "  128+N", EXIT_STATUS_COLUMN,
                   "the run was stopped by signal N (130 for Ctrl+C): with -c or --watch, the "
                   "run's normal end; 141 when the reader of standard output went away");
}

} // namespace ferrule
