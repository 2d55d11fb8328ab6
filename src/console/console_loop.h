#pragma once

#include "common/outcome.h"
#include "console/pcdrv_server.h"
#include "link/link_context.h"

namespace ferrule {

// Asked between the console's bytes and requests; when it says so, console_loop
// returns done, and the session goes on when it is called again.
struct console_pause {
    bool (*now)(void *context) = nullptr;
    void *context = nullptr;
};

// Stays attached to the console: reports every byte it sends as console text and serves its file
// requests, until a stop signal (common/stop_signals.h, caught by the caller),
// a standard output that can no longer be written, or a failed read of the
// adapter (reported on standard error): interrupted with the signal, output_closed,
// or adapter_lost; or until `pause` says so: done. The caller closes the files and
// the adapter.
outcome console_loop(link_context &link, pcdrv_server &server, console_pause pause = {});

} // namespace ferrule
