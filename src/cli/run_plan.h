#pragma once
#include "cli/cli_options.h"
#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "console/pcdrv_server.h"
#include "ops/operation.h"

namespace ferrule {

// What comes after the checks made before the adapter is opened.
enum class next_step {
    stop,      // end the run with the outcome so far; the adapter is never opened
    write_exe, // "--exe": write the PS-EXE the input makes, without the adapter
    attach,    // open the adapter and stay attached, running nothing first
    run,       // open the adapter, run the reset and the operation, then attach or close
};

struct run_plan {
    next_step next = next_step::stop;
    outcome so_far; // what the run has come to before the adapter
    // With "-c": the line was good but its input file could not be used. --watch then
    // waits for a rebuild that can.
    bool input_unusable = false;
};

// Everything the command line names is checked before the adapter is touched:
// the options, the served directory (opened into `server` when "-c" or "-p" was
// read), the outputs (check_outputs), the input file (loaded into `input`, its length
// in options.size). Refusals are reported here; nothing is written.
run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          malloc_buffer &input);

// Reads the input file of an upload, execute or flash, and checks it as the operation
// will. A file that is not there is a slip on the command line (refused); one that is
// there but cannot be used fails the run. Says why.
outcome load_input(cli_options &options, malloc_buffer &input);

// The operation's own parameters, from the options and the loaded input.
request make_request(const cli_options &options, const malloc_buffer &input);

} // namespace ferrule
