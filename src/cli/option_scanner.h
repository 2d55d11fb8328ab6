#pragma once
#include <string_view>
#include <vector>

#include "cli/option_table.h"

namespace ferrule {

// The most values one option takes: -v's x, y, w and h.
constexpr int MOST_OPTION_VALUES = 4;

// What one step along the command line found.
enum class scan_kind {
    end,            // no argument left
    option,         // an option of the table, with its values
    word,           // an argument that is neither an option nor an option's value
    unknown,        // an option the table does not have
    ambiguous,      // "--ver": the start of more than one long name
    missing_values, // the line ends before the option has all its values
    unwanted_value, // "--reset=1": a value for an option that takes none
};

struct scan_step {
    scan_kind kind = scan_kind::end;
    const option_entry *entry = nullptr; // option, missing_values, unwanted_value
    bool by_long_name = false;           // written "--name" rather than "-x"
    // option: its values, pointing into the arguments themselves.
    const char *values[MOST_OPTION_VALUES] = {};
    // word: the argument; unknown: the letter, or the long name without its value;
    // ambiguous: the long name as written.
    std::string_view text;
    const char *argument = nullptr; // the argument the step was read from
};

// The command line as getopt_long reads it with "+" (in order, argv left as it is):
// letters bundle ("-re" is "-r -e"), a value follows its option or is attached to it
// ("-f x", "-fx", "--file x", "--file=x"), a long name may be shortened to any start
// that only it has, and "--" ends the options. An option's values are the arguments
// after it whatever they look like, so -v takes four numbers even if negative.
struct option_scanner {
    int argc = 0;
    char **argv = nullptr;
    int next = 1;               // the argument read next
    int letter = 0;             // inside a bundle of letters: where the next letter is
    bool options_ended = false; // "--" was read: every argument after it is a word
};

// Reads the next option, word or slip, and moves past it; a scan goes on after a
// slip as getopt does, so that the rest of the line can still be looked at.
scan_step scan_next(option_scanner &scanner);

// The rows whose long name begins with `start`, in the table's order.
std::vector<const option_entry *> long_options_starting(std::string_view start);

} // namespace ferrule
