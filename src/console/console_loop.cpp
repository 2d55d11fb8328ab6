#include "console/console_loop.h"

#include <cstdint>
#include <cstdio>

#include "console/pcdrv.h"
#include "link/command_frame.h"

console_end console_loop(link_context &link, pcdrv_server &server) {
    bool unflushed = false;
    for (;;) {
        if (link_cancelled(link)) return {console_end::STOP_SIGNAL, *link.cancel};
        uint8_t byte = 0;
        const int result = link_poll(link, &byte);
        if (link.failure < 0 && !link_cancelled(link)) {
            fprintf(stderr, "Lost the USB device: %d (%s)\n", link.failure, link.port.error_text());
            return {console_end::LINK_LOST, 0};
        }
        if (result < 0) continue;
        if (result == 0) {
            // Nothing arrived within the adapter's latency: show what the console has
            // said so far, so that a reader at the other end of a pipe is not kept waiting.
            if (unflushed && fflush(stdout) != 0) return {console_end::OUTPUT_CLOSED, 0};
            unflushed = false;
            continue;
        }
        if (byte == PCDRV_ESCAPE) {
            pcdrv_handle_request(link, server);
            continue;
        }
        if (putc(byte, stdout) == EOF) return {console_end::OUTPUT_CLOSED, 0};
        unflushed = true;
    }
}
