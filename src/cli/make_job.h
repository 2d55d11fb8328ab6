#pragma once
#include "run/job.h"

namespace ferrule {

// Reads and checks the whole command line before the adapter is touched, and makes the
// job it asks for: the options, the served directory (opened when "-c" or "-p" was read),
// the outputs (check_outputs), the input file (opened or loaded), the patterns (compiled).
// Refusals are reported here, and end in a job of kind stop; nothing is written.
job make_job(int argc, char **argv);

} // namespace ferrule
