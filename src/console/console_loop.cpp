#include "console/console_loop.h"

#include <cstdint>

#include "common/reporter.h"
#include "console/pcdrv.h"
#include "link/command_frame.h"

namespace ferrule {

outcome console_loop(link_context &link, pcdrv_server &server, console_pause pause) {
    bool unflushed = false;
    for (;;) {
        if (link_cancelled(link)) return {outcome_kind::interrupted, *link.cancel};
        if (pause.now != nullptr && pause.now(pause.context))
            return report_flush() ? DONE : outcome{outcome_kind::output_closed};
        uint8_t byte = 0;
        const int result = link_poll(link, &byte);
        if (link.failure < 0 && !link_cancelled(link)) {
            report(report_level::error, "Lost the USB device: %d (%s)\n", link.failure,
                   link.port.error_text());
            return ADAPTER_LOST;
        }
        if (result < 0) continue;
        if (result == 0) {
            // Nothing arrived within the adapter's latency: show what the console has
            // said so far, so that a reader at the other end of a pipe is not kept waiting.
            if (unflushed && !report_flush()) return {outcome_kind::output_closed};
            unflushed = false;
            continue;
        }
        if (byte == PCDRV_ESCAPE) {
            pcdrv_handle_request(link, server);
            continue;
        }
        const char text = static_cast<char>(byte);
        if (!report_text(report_level::console_text, {&text, 1}))
            return {outcome_kind::output_closed};
        unflushed = true;
    }
}

} // namespace ferrule
