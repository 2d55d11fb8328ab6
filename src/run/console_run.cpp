/*
 * Carries a run on the open adapter through its stages: the reset and the operation, a session
 * where one is wanted, then the close. Each stage comes to an outcome, and the two predicates tell
 * from it what may follow. The stages share `run`, whose `adapter_gone` is set after the first and
 * read by the last.
 */
#include "run/console_run.h"

#include "common/reporter.h"
#include "common/stop_signals.h"
#include "console/console_loop.h"
#include "ops/adapter_open.h"
#include "run/reset_and_run.h"

namespace ferrule {

bool ends_the_run(outcome result) {
    return result.kind == outcome_kind::interrupted || result.kind == outcome_kind::timed_out ||
           result.kind == outcome_kind::adapter_lost || result.kind == outcome_kind::output_closed;
}

bool session_may_follow(outcome result) {
    return !ends_the_run(result) && result.kind != outcome_kind::verify_failed;
}

outcome run_on_console(console_run &run, bool reset) {
    const reset_step step{reset, run.work.reset.wait_ms};
    outcome result =
        reset_and_run(run.link, step, run.work.op, with_input(run.work.what, run.input));
    if (!succeeded(result) && deadline_reached()) result = {outcome_kind::timed_out};
    // Stopped while the operation could no longer be cut short (its file being written):
    // it is done, and the run ends as the user asked.
    if (succeeded(result) && link_cancelled(run.link)) result = link_failure(run.link);
    if (result.kind == outcome_kind::adapter_lost) run.adapter_gone = true;
    return result;
}

outcome stay_attached(console_run &run, console_pause *pause) {
    link_forget_failure(run.link);
    session_watch watch{run.patterns, run.work.session.tap ? &run.tap : nullptr,
                        run.work.session.grace_ms};
    return console_loop(run.link, run.server, watch, pause);
}

outcome close_run(console_run &run, outcome result) {
    pcdrv_close_all(run.server);
    report_flush();
    if (run.adapter_gone) return result;
    // close_adapter stands first so that a failed run closes the adapter too: a timed-out result
    // stays timed out whatever the close returns, and only a success with a failed close becomes
    // FAILED.
    if (close_adapter(run.link.port) || !succeeded(result)) return result;
    return FAILED;
}

} // namespace ferrule
