#pragma once
#include "cli/cli_options.h"

namespace ferrule {

// Works out, from the line as read so far, whether the run's input is standard input
// and whether its output is standard output: "-f -" and "--exe -", or a name for the
// pipe or socket that standard output is (/dev/stdout, /dev/fd/1, /proc/self/fd/1).
void find_standard_streams(cli_options &options);

// Refuses, saying why, what standard input and output cannot carry: the data and the
// console's text both on standard output, binary data to or from a terminal.
bool standard_streams_usable(const cli_options &options);

} // namespace ferrule
