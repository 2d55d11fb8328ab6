#include "console/console_loop.h"

#include <cstdint>

#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "console/pcdrv.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

// How the session ended, for the record of the run.
outcome ended(outcome result) {
    report(report_level::run_event, "session: %s\n", outcome_text(result).c_str());
    return result;
}

// A pattern matched the line just printed: --fail-on fails the session, --until ends it.
outcome ended_by(const compiled_pattern &pattern) {
    const bool failed = pattern.use == pattern_use::fail_on;
    report(report_level::run_event, "session: --%s '%s' matched\n", failed ? "fail-on" : "until",
           printable(pattern.source).c_str());
    return failed ? FAILED : DONE;
}

// Standard output could not take the text: because the reader went away, or because a
// stop signal cut the write short, which is then what ended the session.
outcome output_failed(const link_context &link) {
    if (link_cancelled(link)) return ended(stopped_by(*link.cancel));
    return ended({outcome_kind::output_closed});
}

// Takes one byte of the console's text: printed, and watched for the patterns. Returns
// whether the session goes on; if not, how it ended in `end`.
bool take_text(const link_context &link, line_patterns &patterns, uint8_t byte, outcome &end) {
    const char text = static_cast<char>(byte);
    if (!report_text(report_level::console_text, {&text, 1})) {
        end = output_failed(link);
        return false;
    }
    const line_match found = match_lines(patterns, {&text, 1});
    if (found.pattern == nullptr) return true;
    end = ended_by(*found.pattern);
    return false;
}

// Takes one byte from the console: the start of a request, or text. Returns whether the
// session goes on; if not, how it ended in `end`. An escape byte that begins no request
// is the text it was.
bool take_byte(link_context &link, pcdrv_server &server, line_patterns &patterns, uint8_t byte,
               outcome &end) {
    const bool unframed = server.unframed > 0;
    if (unframed) --server.unframed;
    if (byte == PCDRV_ESCAPE && !unframed && pcdrv_handle_request(link, server)) return true;
    return take_text(link, patterns, byte, end);
}

} // namespace

outcome console_loop(link_context &link, pcdrv_server &server, line_patterns &patterns,
                     console_pause *pause) {
    bool unflushed = false;
    for (;;) {
        if (link_cancelled(link)) return ended(stopped_by(*link.cancel));
        if (pause != nullptr && pause->now(pause->context)) {
            pause->taken = true;
            return report_flush() ? DONE : output_failed(link);
        }
        uint8_t byte = 0;
        const int result = link_poll(link, &byte);
        if (link.failure < 0 && !link_cancelled(link)) {
            report(report_level::error, "Lost the USB device: %d (%s)\n", link.failure,
                   link.port.error_text());
            return ended(ADAPTER_LOST);
        }
        if (result < 0) continue;
        if (result == 0) {
            // Nothing arrived within the adapter's latency: show what the console has
            // said so far, so that a reader at the other end of a pipe is not kept waiting.
            if (unflushed && !report_flush()) return output_failed(link);
            unflushed = false;
            continue;
        }
        outcome end = DONE;
        if (!take_byte(link, server, patterns, byte, end)) return end;
        unflushed = true;
    }
}

} // namespace ferrule
