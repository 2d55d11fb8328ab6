#pragma once
#include "cli/cli_options.h"
#include "common/outcome.h"
#include "files/output_file.h"

namespace ferrule {

// Refuses, saying why, each output of the run (the -d or -v file, --exe's) that could
// not be written, or that is the very file the run reads, however it is named: looked at
// before anything is read or sent, so that a slip costs no transfer and destroys no
// file. Returns done or refused.
outcome check_outputs(const cli_options &options);

// Refuses, saying why, a --log or --junit file that is the input or the output of the run
// (or, for the report, the log), however they are named: the record would be written
// into the user's data or lost when the data replaces it; and a --junit file that could
// not be written. Returns done or refused.
outcome check_records(const cli_options &options);

// The same for one output, against the run's input.
outcome check_output(const output_file &out, const cli_options &options);

} // namespace ferrule
