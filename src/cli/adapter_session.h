#pragma once
#include "link/link_context.h"

// Opening, closing and reopening the adapter, each reporting libftdi1's reason
// on standard error when it fails. An open sets the latency timer when the
// user chose one.
bool open_adapter(link_context &link);
bool close_adapter(adapter &port);

enum reset_result {
    RESET_DONE,            // the console restarts; the adapter has been reopened
    RESET_LINK_FAILURE,    // the console did not take the reset frame, twice; reported
    RESET_ADAPTER_FAILURE, // the adapter could not be closed or reopened; reported
};

// Resets the console: "Resetting the PS1...", the reset frame (sent twice at
// most), then the adapter closed and opened again.
reset_result reset_console(link_context &link);

// The one message for a link that failed in the middle of an action or a reset.
void report_link_failure();
