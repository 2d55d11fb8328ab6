#include "run/rebuild_loop.h"

#include <ctime>

#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "common/tuning.h"
#include "console/console_loop.h"
#include "ops/operation.h"

namespace ferrule {

namespace {

struct rebuild_look {
    rebuild_watch &watch;
    timespec last{};
};

// The console session's pause: a rebuild has finished. Looked at no more often than
// REBUILD_LOOK_INTERVAL_NS, so that a console that talks fast is not slowed down.
bool rebuilt_meanwhile(void *context) {
    auto &look = *static_cast<rebuild_look *>(context);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long since =
        (now.tv_sec - look.last.tv_sec) * 1000000000LL + (now.tv_nsec - look.last.tv_nsec);
    if (since < REBUILD_LOOK_INTERVAL_NS) return false;
    look.last = now;
    return rebuild_finished(look.watch);
}

// Until the next finished rebuild (`rebuilt` set): attached with -c while the session
// may follow the last run, else waiting quietly. A session may end first, by --until or
// --fail-on.
outcome until_rebuilt(console_run &run, rebuild_watch &watch, outcome last, bool &rebuilt) {
    rebuilt = false;
    // What the last run said is seen while it waits.
    if (!report_flush()) return {outcome_kind::output_closed};
    if (run.work.session.attach && session_may_follow(last)) {
        rebuild_look look{watch};
        console_pause pause{rebuilt_meanwhile, &look};
        const outcome session = stay_attached(run, &pause);
        rebuilt = pause.taken;
        return session;
    }
    rebuilt = wait_for_rebuild(watch, run.link.cancel);
    if (rebuilt) return DONE;
    if (watch.lost) return FAILED;
    return link_failure(run.link);
}

// The rebuilt file, checked as the operation checks it. Run again only when it loads:
// the last run's input is kept until then. Returns whether it ran.
bool run_rebuilt(console_run &run, outcome &last) {
    run_input loaded;
    if (!succeeded(load_input(run.work.input_named, loaded))) return false; // said why
    report(report_level::note, "Rebuilt: running '%s' again\n",
           printable(run.work.input_named.path).c_str());
    run.input = std::move(loaded);
    // The old program's files, and what it said that is still to be read as text: the
    // reset ends it.
    pcdrv_forget_program(run.server);
    link_forget_unread(run.link);
    last = run_on_console(run, true);
    return true;
}

} // namespace

outcome watch_for_rebuilds(console_run &run, rebuild_watch &watch, outcome first) {
    if (ends_the_run(first)) return first;
    if (run.work.session.attach) ignore_broken_pipe();
    report(report_level::note, "Watching '%s' for rebuilds until Ctrl+C\n",
           printable(run.work.input_named.path).c_str());
    outcome last = first;
    for (;;) {
        // Not held while waiting: a rebuild is read anew.
        run.input = run_input{};
        bool rebuilt = false;
        const outcome waited = until_rebuilt(run, watch, last, rebuilt);
        if (!succeeded(waited) || !rebuilt) return waited;
        if (run_rebuilt(run, last) && ends_the_run(last)) return last;
    }
}

} // namespace ferrule
