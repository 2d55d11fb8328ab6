#pragma once

#include "common/outcome.h"
#include "console/line_patterns.h"
#include "console/pcdrv_server.h"
#include "console/tap_reader.h"
#include "link/link_context.h"

namespace ferrule {

// Asked between the console's bytes and requests; when it says so, console_loop
// returns done with `taken` set, and the session goes on when it is called again.
struct console_pause {
    bool (*now)(void *context) = nullptr;
    void *context = nullptr;
    bool taken = false;
};

// What the console's text is watched for: the --until and --fail-on patterns, TAP (when
// `tap` is set), and the grace after a pass: how long the console must be quiet after it
// (0: the session ends on the line).
struct session_watch {
    line_patterns &patterns;
    tap_reader *tap = nullptr;
    int grace_ms = 0;
};

// Stays attached to the console: reports every byte it sends as console text and serves its file
// requests, until a line of the text matches a pattern of `watch` (done for --until, failed
// for --fail-on, once the line is printed) or TAP comes to a verdict (done when its plan is
// complete and nothing failed, failed at a bail out or a failure), a stop signal
// (common/stop_signals.h, caught by the caller), a standard output that can no longer be written,
// or a failed read of the adapter (reported on standard error): interrupted or timed_out,
// output_closed, or adapter_lost; or until `pause` says so (done, not recorded as an end). How it
// ended goes to the record of the run. The caller closes the files and the adapter. After a pass
// the session goes on until the console has been quiet for the grace, serving its text and files,
// and then ends as the pass decided; --max-time in that time keeps it.
outcome console_loop(link_context &link, pcdrv_server &server, session_watch &watch,
                     console_pause *pause = nullptr);

} // namespace ferrule
