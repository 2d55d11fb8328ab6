#pragma once
#include "cli/cli_options.h"
#include "common/malloc_buffer.h"
#include "console/pcdrv_server.h"

// What the checks made before the adapter is opened decided.
struct run_plan {
    bool go_on; // false: exit at once with `status`
    bool act;   // run the reset and the action; otherwise only attach
    int status; // the run's status so far
};

// Everything the command line names is checked before the adapter is touched:
// the options, the served directory (opened into `server` when "-c" or "-p" was
// read), the input file (loaded into `buffer`, its length in options.size).
// Refusals are printed here.
run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          run_buffer &buffer);
