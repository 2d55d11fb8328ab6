#pragma once
#include "cli/cli_options.h"

// What a checked command line asks for.
enum line_verdict {
    LINE_RUN,         // a reset, an action or both
    LINE_ATTACH_ONLY, // "-c" with nothing to run first
    LINE_REFUSED,     // refused, its message printed; the usage text follows unless -c was read
    LINE_NO_COMMAND,  // a file but nothing to do with it: "No command specified." printed
};

// Reads the options and checks that they make a run: a file where the action
// needs one, a size for a download, something to do. Touches nothing outside.
line_verdict check_command_line(int argc, char **argv, cli_options &options);
