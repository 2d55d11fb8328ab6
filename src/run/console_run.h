#pragma once
#include "common/outcome.h"
#include "console/console_loop.h"
#include "console/line_patterns.h"
#include "console/pcdrv_server.h"
#include "console/tap_reader.h"
#include "link/link_context.h"
#include "run/adapter_choice.h"
#include "run/job.h"
#include "run/run_input.h"

namespace ferrule {

// A job under way on the open adapter: the link, the console's files, the patterns its
// text is watched for, and the input of the moment, which a rebuild replaces.
struct console_run {
    const job &work;
    link_context &link;
    line_patterns &patterns;
    run_input input;
    pcdrv_server server;
    tap_reader tap; // --tap: the console's text as read so far
    // The reset lost the adapter while it reopened it: there is nothing left to close.
    bool adapter_gone = false;
};

// What ends a run on the console, wherever it stands: a stop signal, the deadline, a lost
// adapter, a standard output that went away.
bool ends_the_run(outcome result);

// Whether the console session may follow a run that came to `result`: not after what ends
// the run, and not after an upload that read back wrong, after which nothing more goes to
// the console, not even a session's answers.
bool session_may_follow(outcome result);

// The reset and the operation the job asks for (`reset` forces the reset, as a rebuild
// does), on the input of the moment. What failed once the deadline had passed failed
// because of it.
outcome run_on_console(console_run &run, bool reset);

// The console session (-c): prints the console's text and serves its files until the
// session ends (console_loop), or until `pause` says so. What failed before it has been
// reported with its run.
outcome stay_attached(console_run &run, console_pause *pause);

// The one end of a run on the console: the console's files closed, what was said pushed
// out, the adapter closed. A close that fails fails a run that had succeeded; any other
// ending is kept, as it says more.
outcome close_run(console_run &run, outcome result);

} // namespace ferrule
