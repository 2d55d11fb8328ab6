#pragma once
#include "cli/cli_options.h"
#include "cli/command_line.h"

namespace ferrule {

// Works out the addresses the line names (-a, --peek, --poke), by symbol where they are
// names, and what --peek reads and --poke writes, into `options`; checks that each lies
// in console RAM, and warns when it lies where the monitor reads VRAM. Says why one
// cannot be used: refused for a slip of the line (a -a that is neither a number nor a
// name), misnamed otherwise; run when all are taken.
line_verdict take_addresses(cli_options &options);

} // namespace ferrule
