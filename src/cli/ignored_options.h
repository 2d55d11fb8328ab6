#pragma once
#include "cli/cli_options.h"

namespace ferrule {

// Warns of each option on the line that the run it makes does nothing with, as its row in
// the option table says ("ferrule: -s ignored by -u: the whole file is sent"), once per
// option, in the order given. Passed over rather than refused, so that one set of flags
// serves every rule of a Makefile.
void warn_of_ignored_options(const cli_options &options);

} // namespace ferrule
