#pragma once
#include "cli/cli_options.h"

namespace ferrule {

// Takes each closed standard descriptor with one that can be neither read nor written,
// so that nothing ferrule opens later (the adapter, a served file) becomes standard
// input or output by chance and gets the data or messages meant for it. Reading or
// writing it then fails as the closed one would have.
void take_closed_standard_descriptors();

// Works out, from the line as read so far, whether the run's input is standard input
// and whether its output is standard output: "-f -" and "--exe -", or a name for the
// pipe or socket that standard output is (/dev/stdout, /dev/fd/1, /proc/self/fd/1).
void find_standard_streams(cli_options &options);

// Refuses, saying why, what standard input and output cannot carry: the data and the
// console's text both on standard output, binary data to or from a terminal.
bool standard_streams_usable(const cli_options &options);

} // namespace ferrule
