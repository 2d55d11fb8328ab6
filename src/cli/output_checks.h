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

// The same for one output, against the run's input.
outcome check_output(const output_file &out, const cli_options &options);

} // namespace ferrule
