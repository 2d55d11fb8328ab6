#include "console/console_loop.h"

#include <chrono>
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

using session_clock = std::chrono::steady_clock;

// After a --until match the session goes on for the grace: the console's text and files
// are still served, no pattern is looked at, and the match's outcome is kept for the end.
struct grace_state {
    std::chrono::milliseconds length{0};
    bool running = false;
    outcome verdict = DONE;
    session_clock::time_point last_heard;
};

// A verdict reached on the line just printed: a failure ends the session at once; a pass
// with a grace starts the grace instead. Returns whether the session goes on.
bool decided(outcome verdict, grace_state &grace, outcome &end) {
    end = verdict;
    if (!succeeded(verdict) || grace.length.count() == 0) return false;
    grace.running = true;
    grace.verdict = verdict;
    return true;
}

// A TAP line just printed: each test goes to the record, and the stream's verdict, once it
// has one, decides the session.
tap_verdict read_as_tap(tap_reader &tap, char text) {
    std::string raw = text == '\n' ? tap.line : std::string();
    tap_line line;
    bool line_ended = false;
    gather_tap_text(tap, {&text, 1}, line, line_ended);
    if (!line_ended) return tap_verdict::running;
    if (line.kind == tap_line_kind::test || line.kind == tap_line_kind::bail_out) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        report_line(report_level::tap_test, raw);
    }
    const tap_verdict verdict = take_tap_line(tap, line);
    if (line.kind == tap_line_kind::bail_out)
        report(report_level::run_event, "session: TAP Bail out! %s\n",
               log_escaped(line.reason).c_str());
    else if (verdict == tap_verdict::failed)
        report(report_level::run_event, "session: TAP plan of %d: %d tests, %d failed%s%s\n",
               tap.planned, tap.seen, tap.failed, tap.first_failure.empty() ? "" : ", first ",
               log_escaped(tap.first_failure).c_str());
    else if (verdict == tap_verdict::passed)
        report(report_level::run_event, "session: TAP plan of %d complete\n", tap.planned);
    return verdict;
}

// What a session watches the console's text for, and the grace it may be in.
struct session_state {
    session_watch &watch;
    grace_state grace;
};

// Takes one byte of the console's text: printed, and watched for the patterns and TAP.
// Returns whether the session goes on; if not, how it ended in `end`.
bool take_text(const link_context &link, session_state &session, uint8_t byte, outcome &end) {
    session_watch &watch = session.watch;
    grace_state &grace = session.grace;
    const char text = static_cast<char>(byte);
    if (!report_text(report_level::console_text, {&text, 1})) {
        end = output_failed(link);
        return false;
    }
    if (grace.running) return true;
    const line_match found = match_lines(watch.patterns, {&text, 1});
    if (found.pattern != nullptr) return decided(ended_by(*found.pattern), grace, end);
    if (watch.tap == nullptr) return true;
    const tap_verdict verdict = read_as_tap(*watch.tap, text);
    if (verdict == tap_verdict::running) return true;
    return decided(verdict == tap_verdict::passed ? DONE : FAILED, grace, end);
}

// Whether the console has been quiet for the whole grace.
bool grace_over(const grace_state &grace) {
    return grace.running && session_clock::now() - grace.last_heard >= grace.length;
}

// A stop during the grace: the deadline keeps the verdict already reached, a signal ends
// the session as it asks.
outcome stopped_in(const link_context &link, const grace_state &grace) {
    const outcome stop = stopped_by(*link.cancel);
    if (grace.running && stop.kind == outcome_kind::timed_out) return grace.verdict;
    return ended(stop);
}

// Nothing arrived within the adapter's latency: what the console has said so far is shown,
// so that a reader at the other end of a pipe is not kept waiting, and a grace that has
// run its length ends the session. Returns whether it goes on; if not, how it ended.
bool quiet_moment(const link_context &link, const grace_state &grace, bool &unflushed,
                  outcome &end) {
    const bool shown = !unflushed || report_flush();
    unflushed = false;
    if (shown && !grace_over(grace)) return true;
    end = shown && report_flush() ? grace.verdict : output_failed(link);
    return false;
}

// Takes one byte from the console: the start of a request, or text. Returns whether the
// session goes on; if not, how it ended in `end`. An escape byte that begins no request
// is the text it was.
bool take_byte(link_context &link, pcdrv_server &server, session_state &session, uint8_t byte,
               outcome &end) {
    const bool unframed = server.unframed > 0;
    if (unframed) --server.unframed;
    const bool goes_on =
        (byte == PCDRV_ESCAPE && !unframed && pcdrv_handle_request(link, server)) ||
        take_text(link, session, byte, end);
    session.grace.last_heard = session_clock::now();
    return goes_on;
}

} // namespace

outcome console_loop(link_context &link, pcdrv_server &server, session_watch &watch,
                     console_pause *pause) {
    bool unflushed = false;
    session_state session{watch, {}};
    grace_state &grace = session.grace;
    grace.length = std::chrono::milliseconds(watch.grace_ms);
    for (;;) {
        if (link_cancelled(link)) return stopped_in(link, grace);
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
            outcome end = DONE;
            if (!quiet_moment(link, grace, unflushed, end)) return end;
            continue;
        }
        outcome end = DONE;
        if (!take_byte(link, server, session, byte, end)) return end;
        unflushed = true;
    }
}

} // namespace ferrule
