/*
 * Builds the fish completion script as one string: two shell functions, a rule that turns file
 * names off for ferrule, then one "complete" line for each entry of the option table. The value
 * kind decides which flags a line gets, and those flags may call the two functions by name.
 */
#include "completions/completion_scripts.h"

namespace ferrule::completions {

namespace {

// A single-quoted fish word: there a backslash escapes a quote or a backslash.
std::string quoted(const std::string &text) {
    // For example, it's becomes 'it\'s'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// What fish offers for the option's value: files, directories or serial numbers, and
// nothing (-x: a value is needed, but no file) for text.
std::string value_flags(const option_entry &option) {
    if (option.values == 0) return "";
    // The calls in parentheses stand in single quotes in the script, so fish runs them at each
    // completion, not once on loading; newly plugged adapters therefore show up.
    switch (option.kind) {
    case value_kind::file:
        // -F brings file names back for this option, against the general "complete -c ferrule -f".
        return " -r -F";
    case value_kind::directory:
        return " -x -a '(__ferrule_directories)'";
    case value_kind::adapter:
        return " -x -a '(__ferrule_serials)'";
    case value_kind::text:
        break;
    }
    return " -x";
}

} // namespace

std::string fish_script(std::span<const option_entry> options) {
    std::string lines;
    for (const option_entry &option : options) {
        // An option -f, --file that takes a file becomes "complete -c ferrule -s f -l file -r -F
        // -d '...'".
        lines += "complete -c ferrule";
        if (option.letter != '\0') lines += std::string(" -s ") + option.letter;
        lines += std::string(" -l ") + option.long_name + value_flags(option) + " -d " +
                 quoted(option.help) + "\n";
    }
    return std::string(
               "# fish completion for ferrule, written by make_completions (tools/completions)\n"
               "# from ferrule's option table: change the table, not this file.\n"
               "\n"
               "# The serial numbers of the adapters plugged in, for --adapter.\n"
               "function __ferrule_serials\n"
               "    command ferrule --list 2>/dev/null | ") +
           SERIALS_FROM_LIST +
           "\n"
           "end\n"
           "\n"
           "# The directories the value being typed may name, \"--pcdrv=\" left out.\n"
           "function __ferrule_directories\n"
           "    __fish_complete_directories (commandline -ct | string replace -r -- '^--[^=]*=' "
           "'')\n"
           "end\n"
           "\n"
           "# Every word ferrule takes is an option or an option's value: no file names but "
           "those.\n"
           "complete -c ferrule -f\n" +
           lines;
}

} // namespace ferrule::completions
