#pragma once
#include "cli/cli_options.h"

namespace ferrule {

// What a checked command line asks for.
enum class line_verdict {
    run,         // a reset, an action or both
    attach_only, // "-c" with nothing to run first
    refused,     // refused, its message reported; the usage text follows unless -c was read
    no_command,  // a file but nothing to do with it: "No command specified." reported
    // An address or a place in memory the line names cannot be used (an unknown symbol,
    // a peek outside RAM, a wrong poke value): said, and no usage text, which would bury
    // what was said.
    misnamed,
};

// Reads the options and checks that they make a run: a file where the action
// needs one, a size for a download, something to do, standard input and output fit
// for what "-f -" asks of them. Looks at those two; touches nothing.
line_verdict check_command_line(int argc, char **argv, cli_options &options);

} // namespace ferrule
