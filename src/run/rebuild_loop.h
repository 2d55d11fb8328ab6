#pragma once
#include "common/outcome.h"
#include "run/console_run.h"
#include "run/rebuild_watch.h"

namespace ferrule {

// "--watch", once the first run has come to `first`: each time `watch` sees the -f file
// rebuilt, checks it as the operation does; one that loads is run again after a reset,
// with the console's files of the run before closed; one that does not is reported and
// the console left alone. With -c the session stays attached between runs. Ends only
// with what ends the run (ends_the_run), a lost watch, or a session that ended by its
// patterns. The caller closes the run.
outcome watch_for_rebuilds(console_run &run, rebuild_watch &watch, outcome first);

} // namespace ferrule
