#pragma once

#include "common/outcome.h"
#include "console/line_patterns.h"
#include "console/pcdrv_server.h"
#include "link/link_context.h"

namespace ferrule {

// Asked between the console's bytes and requests; when it says so, console_loop
// returns done with `taken` set, and the session goes on when it is called again.
struct console_pause {
    bool (*now)(void *context) = nullptr;
    void *context = nullptr;
    bool taken = false;
};

// Stays attached to the console: reports every byte it sends as console text and serves its file
// requests, until a line of the text matches a pattern of `patterns` (done for --until, failed
// for --fail-on, once the line is printed), a stop signal (common/stop_signals.h, caught
// by the caller), a standard output that can no longer be written, or a failed read of the
// adapter (reported on standard error): interrupted or timed_out, output_closed, or
// adapter_lost; or until `pause` says so (done, not recorded as an end). How it ended goes
// to the record of the run. The caller closes the files and the adapter. After a --until
// match the session goes on until the console has been quiet for `grace_ms` (0: ends on
// the line), serving its text and files, and then ends as the match decided; --max-time
// in that time keeps the match's verdict.
outcome console_loop(link_context &link, pcdrv_server &server, line_patterns &patterns,
                     int grace_ms, console_pause *pause = nullptr);

} // namespace ferrule
