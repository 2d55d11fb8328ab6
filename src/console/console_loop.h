#pragma once

#include "console/pcdrv_server.h"
#include "link/link_context.h"

// Why a console session ended.
struct console_end {
    enum { STOP_SIGNAL, OUTPUT_CLOSED, LINK_LOST } why;
    int signal; // for STOP_SIGNAL
};

// Stays attached to the console: prints every byte it sends and serves its file
// requests, until a stop signal (common/stop_signals.h, caught by the caller),
// a standard output that can no longer be written, or a failed read of the
// adapter (reported on standard error). The caller closes the files and the adapter.
console_end console_loop(link_context &link, pcdrv_server &server);
