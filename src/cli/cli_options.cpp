#include "cli/cli_options.h"

#include <cstring>

#include "cli/option_table.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// One argument read as an option: its row (null when unknown) and, for a long
// option written "--name=value", the value that came with it.
struct option_use {
    const option_entry *entry = nullptr;
    const char *inline_value = nullptr;
    bool is_long = false;
};

option_use read_option(const char *arg) {
    option_use use;
    if (arg[1] == '-' && arg[2] != '\0') {
        use.is_long = true;
        const char *name = arg + 2;
        const char *equals = strchr(name, '=');
        const char *end = equals != nullptr ? equals : name + strlen(name);
        use.entry = find_long_option(name, end);
        if (use.entry != nullptr && equals != nullptr) {
            if (use.entry->values == 1)
                use.inline_value = equals + 1;
            else
                use.entry = nullptr; // "--reset=1" is no option ferrule knows
        }
        return use;
    }
    // Only the letter after the dash counts: "-rx" is "-r".
    use.entry = find_short_option(arg[1]);
    return use;
}

// How many of the following arguments the option takes as its values.
int values_taken(const option_use &use) {
    return use.entry == nullptr || use.inline_value != nullptr ? 0 : use.entry->values;
}

// A later action replaces an earlier one; saying so catches a slip of the finger.
void choose_mode(cli_options &options, const option_entry &entry) {
    if (options.mode != operation::none && options.mode != entry.action)
        report(report_level::warning,
               "ferrule: -%c and -%c both name an action; the last one, -%c, runs\n",
               options.mode_letter, entry.letter, entry.letter);
    options.mode = entry.action;
    options.mode_letter = entry.letter;
}

} // namespace

info_request find_info_request(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) return info_request::help;
        if (strcmp(argv[i], "--version") == 0) return info_request::version;
        if (strcmp(argv[i], "--list") == 0) return info_request::list;
        if (argv[i][0] == '-') i += values_taken(read_option(argv[i]));
    }
    return info_request::none;
}

bool parse_options(int argc, char **argv, cli_options &options) {
    for (int i = 1; i < argc;) {
        const char *arg = argv[i];
        if (arg[0] != '-') return false;
        const option_use use = read_option(arg);
        if (use.entry == nullptr) {
            // Unknown letters have always been passed over; a long name is surely a slip.
            if (use.is_long)
                report(report_level::warning, "ferrule: unknown option '%s' skipped\n", arg);
            ++i;
            continue;
        }
        const int taken = values_taken(use);
        if (i + taken >= argc) {
            if (use.entry->values == 4)
                report_line(report_level::failure,
                            "VRAM command needs x y w h parameters following -v");
            else if (use.is_long)
                report(report_level::failure, "Option %s needs a value after it\n", arg);
            else
                report(report_level::failure, "Option -%c needs a value after it\n", arg[1]);
            return false;
        }
        const char *inline_values[] = {use.inline_value};
        const char *const *values = use.inline_value != nullptr ? inline_values : argv + i + 1;
        if (use.entry->apply != nullptr && !use.entry->apply(options, values)) return false;
        if (use.entry->action != operation::none) choose_mode(options, *use.entry);
        i += 1 + taken;
    }
    return true;
}

} // namespace ferrule
