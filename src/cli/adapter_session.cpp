/*
 * Opens, closes and restarts the connection to the console, printing each failure where it occurs
 * so that callers need only act on the result. A reset goes through the same open and close as any
 * other caller, so a latency the user chose is set again on the reopened adapter.
 */
#include "cli/adapter_session.h"

#include <cstdio>

#include "link/send_command.h"

bool open_adapter(link_context &link) {
    const int result = link.port.open();
    if (result < 0) {
        fprintf(stderr, "Unable to open USB device: %d (%s)\n", result, link.port.error_text());
        return false;
    }
    if (!link.latency_chosen) return true;
    const int set = link.port.set_latency(link.latency_ms);
    if (set >= 0) return true;
    fprintf(stderr, "Unable to set the latency timer: %d (%s)\n", set, link.port.error_text());
    return false;
}

bool close_adapter(adapter &port) {
    const int result = port.close();
    if (result >= 0) return true;
    fprintf(stderr, "Unable to close USB device: %d (%s)\n", result, port.error_text());
    return false;
}

reset_result reset_console(link_context &link) {
    puts("Resetting the PS1...");
    // The second attempt runs only when the first fails; if both fail, the function returns before
    // it closes the adapter.
    if (!send_command(link, CMD_RESET, nullptr, 0, 0) &&
        !send_command(link, CMD_RESET, nullptr, 0, 0)) {
        report_link_failure();
        return RESET_LINK_FAILURE;
    }
    // The console drops off the bus as it restarts.
    if (!close_adapter(link.port) || !open_adapter(link)) return RESET_ADAPTER_FAILURE;
    return RESET_DONE;
}

void report_link_failure() {
    puts("\nUSB error.");
}
