#pragma once
#include "cli/cli_options.h"
#include "cli/file_watch.h"
#include "cli/run_plan.h"
#include "common/outcome.h"
#include "console/pcdrv_server.h"
#include "link/link_context.h"

namespace ferrule {

// "--watch", once the first run has come to `first`: each time `watch` sees the -f file
// rebuilt, checks it as the operation does; one that loads is run again after a reset,
// with the console's files of the run before closed; one that does not is reported and
// the console left alone. With -c the session stays attached between runs. Ends only
// with a stop signal (interrupted), a lost adapter or watch, or a standard output that
// went away. The caller closes the files and the adapter.
outcome keep_watching(link_context &link, cli_options &options, pcdrv_server &server,
                      run_input &input, file_watch &watch, outcome first);

} // namespace ferrule
