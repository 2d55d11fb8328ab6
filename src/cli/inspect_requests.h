#pragma once
#include "cli/cli_options.h"

namespace ferrule {

// Works out the addresses the line names (-a, --peek, --poke), by symbol where they are
// names, and what --peek reads and --poke writes, into `options`; checks that each lies
// in console RAM, and warns when it lies where the monitor reads VRAM. Says why and
// returns false when one cannot be used.
bool take_addresses(cli_options &options);

} // namespace ferrule
