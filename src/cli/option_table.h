#pragma once
#include <span>

#include "cli/cli_options.h"

namespace ferrule {

// One row per option: the command line's parsing, its usage text and --help
// all read this table, and the tests check the bash completion and the manual
// page against it. The action options' rows are made from the operation table.
struct option_entry {
    char letter;            // '\0' for an option that has only its long name
    int values;             // arguments it takes after it: 0, 1 or 4
    const char *long_name;  // without the leading "--"
    const char *value_name; // how --help names them
    // Applies the values; reports the refusal and returns false when they are wrong.
    bool (*apply)(cli_options &options, const char *const *values);
    const char *usage; // its line in the usage text, or null when it has none
    const char *help;  // its line in --help
    // The operation an action option chooses, once its values are applied.
    operation action = operation::none;
};

std::span<const option_entry> option_table();

// The row for "-x" or for "--name", or null.
const option_entry *find_short_option(char letter);
const option_entry *find_long_option(const char *name, const char *name_end);

} // namespace ferrule
