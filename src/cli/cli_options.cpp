/*
 * Turns the command line into a cli_options value, and answers two questions about the line with
 * scans of their own. Each public function builds a fresh option_scanner and pulls steps from
 * scan_next until scan_kind::end, so none needs another to have run first. parse_options alone
 * fills in options and stops at the first refused step, handing it to report_refusal; the other
 * two pass over refused steps and keep looking.
 */
#include "cli/cli_options.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cli/nearest_option.h"
#include "cli/option_scanner.h"
#include "cli/option_table.h"
#include "common/printable.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// A later action replaces an earlier one; saying so catches a slip of the finger.
void choose_mode(cli_options &options, const option_entry &entry) {
    // The same action given twice passes without a warning, as nothing is replaced.
    if (options.mode != operation::none && options.mode != entry.action) {
        const std::string last = spelled_option(entry);
        report(report_level::warning,
               "ferrule: %s and %s both name an action; the last one, %s, runs\n",
               spelled_option(*options.mode_entry).c_str(), last.c_str(), last.c_str());
    }
    // Both fields change together: the warning above dereferences mode_entry whenever mode is not
    // none.
    options.mode = entry.action;
    options.mode_entry = &entry;
}

// "--verify or --version" for two names, "--vram, --verify or --version" for three.
std::string either_of(const std::vector<const option_entry *> &entries) {
    std::string names;
    for (size_t i = 0; i < entries.size(); ++i) {
        // A single name comes back bare, and an empty list gives an empty string.
        if (i > 0) names += i + 1 == entries.size() ? " or " : ", ";
        names += std::string("--") + entries[i]->long_name;
    }
    return names;
}

// Whether `word` names something -f could read: anything there but a directory.
bool names_a_file(const char *word) {
    struct stat status {};
    // stat follows symbolic links, so a link to a directory is turned down too, while a FIFO or a
    // device counts as a file. A failed stat only costs the hint.
    return stat(word, &status) == 0 && !S_ISDIR(status.st_mode);
}

// Why the step refuses the line. An unknown option is refused rather than passed
// over: the run would do something else than was asked and still report success.
void report_refusal(const scan_step &step) {
    // The precision of "%.*s" must be an int; the text is printed by its length, so it needs no
    // terminating null.
    const auto text_length = static_cast<int>(step.text.size());
    switch (step.kind) {
    case scan_kind::word: {
        // A file named without its -f is the likeliest slip.
        const std::string hint = names_a_file(step.argument) ? std::string(": did you mean -f ") +
                                                                   printable(step.argument) + "?"
                                                             : std::string();
        report(report_level::failure,
               "Argument '%s' is neither an option nor an option's value%s\n",
               printable(step.argument).c_str(), hint.c_str());
        return;
    }
    case scan_kind::unknown:
        if (!step.by_long_name) {
            // Longer than a dash and one letter means several letters in one word: for "-xq" with
            // q unknown, the message reads "Unknown option -q in -xq".
            const bool bundled = strlen(step.argument) > 2;
            report(report_level::failure, "Unknown option -%.*s%s%s\n", text_length,
                   step.text.data(), bundled ? " in " : "", bundled ? step.argument : "");
        } else if (const option_entry *nearest = nearest_long_option(step.text)) {
            report(report_level::failure, "Unknown option --%.*s: did you mean --%s?\n",
                   text_length, step.text.data(), nearest->long_name);
        } else {
            report(report_level::failure, "Unknown option --%.*s\n", text_length, step.text.data());
        }
        return;
    case scan_kind::ambiguous:
        report(report_level::failure, "Ambiguous option --%.*s: %s?\n", text_length,
               step.text.data(), either_of(long_options_starting(step.text)).c_str());
        return;
    case scan_kind::missing_values:
        // The test is on the number of values, not on the option, so any entry taking several gets
        // the VRAM wording.
        if (step.entry->values > 1)
            report_line(report_level::failure,
                        "VRAM command needs x y w h parameters following -v");
        else if (step.by_long_name)
            report(report_level::failure, "Option --%s needs a value after it\n",
                   step.entry->long_name);
        else
            report(report_level::failure, "Option -%c needs a value after it\n",
                   step.entry->letter);
        return;
    case scan_kind::unwanted_value:
        report(report_level::failure, "Option --%s takes no value\n", step.entry->long_name);
        return;
    // Not refusals, so nothing is printed. With no default case, a compiler that checks enum
    // switches can point out a kind added later.
    case scan_kind::end:
    case scan_kind::option:
        return;
    }
}

// Matches on the table's long name, whichever spelling was typed; renaming one of these entries
// there makes it an ordinary option here.
info_request info_of(const option_entry &entry) {
    if (strcmp(entry.long_name, "help") == 0) return info_request::help;
    if (strcmp(entry.long_name, "version") == 0) return info_request::version;
    if (strcmp(entry.long_name, "list") == 0) return info_request::list;
    return info_request::none;
}

} // namespace

info_request find_info_request(int argc, char **argv) {
    option_scanner scanner{argc, argv};
    for (scan_step step = scan_next(scanner); step.kind != scan_kind::end;
         step = scan_next(scanner)) {
        // The entry is dereferenced only for a step that was read as an option.
        const info_request asked =
            step.kind == scan_kind::option ? info_of(*step.entry) : info_request::none;
        if (asked != info_request::none) return asked;
    }
    return info_request::none;
}

bool line_is_judged(int argc, char **argv) {
    option_scanner scanner{argc, argv};
    for (scan_step step = scan_next(scanner); step.kind != scan_kind::end;
         step = scan_next(scanner)) {
        const option_entry *named = step.entry;
        // A misspelled long name carries no usable entry, so its nearest match stands in for it.
        if (step.kind == scan_kind::unknown && step.by_long_name)
            named = nearest_long_option(step.text);
        // The kind is not tested: an option refused for its missing value still has its entry and
        // counts.
        if (named != nullptr && named->judged) return true;
    }
    return false;
}

// On false, options keeps whatever was read before the refusal.
bool parse_options(int argc, char **argv, cli_options &options) {
    option_scanner scanner{argc, argv};
    for (scan_step step = scan_next(scanner); step.kind != scan_kind::end;
         step = scan_next(scanner)) {
        if (step.kind != scan_kind::option) {
            report_refusal(step);
            return false;
        }
        // Recorded before its value is applied, and repeats are kept.
        options.given.push_back({step.entry, step.by_long_name});
        if (step.entry->apply != nullptr && !step.entry->apply(options, step.values)) return false;
        // Comes after apply, so an option whose value is refused never changes the mode.
        if (step.entry->action != operation::none) choose_mode(options, *step.entry);
    }
    return true;
}

} // namespace ferrule
