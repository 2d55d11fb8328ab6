#pragma once
#include <span>

#include "cli/cli_options.h"

namespace ferrule {

// What a shell's completion offers for an option's values: nothing for text
// (numbers, ranges), else the names of files, of directories, or the serial
// numbers of the adapters plugged in.
enum class value_kind { text, file, directory, adapter };

// One row per option: the command line's parsing, its usage text, --help and the
// shells' completions (tools/completions) all follow this table, and the tests check
// the manual page against it. The action options' rows are made from the operation
// table.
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
    value_kind kind = value_kind::text;
};

std::span<const option_entry> option_table();

// The row for "-x" or for "--name", or null.
const option_entry *find_short_option(char letter);
const option_entry *find_long_option(const char *name, const char *name_end);

} // namespace ferrule
