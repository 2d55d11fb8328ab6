#include "cli/watch.h"

#include <ctime>

#include "cli/run_once.h"
#include "cli/run_plan.h"
#include "cli/session_patterns.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "console/console_loop.h"
#include "ops/operation.h"

namespace ferrule {

namespace {

// How often an attached session looks for a finished rebuild while the console talks.
constexpr long long LOOK_INTERVAL_NS = 20 * 1000000LL;

struct session_look {
    file_watch &watch;
    timespec last{};
};

// The console session's pause: a rebuild has finished. Looked at no more often than
// LOOK_INTERVAL_NS, so that a console that talks fast is not slowed down.
bool rebuilt_meanwhile(void *context) {
    auto &look = *static_cast<session_look *>(context);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long since =
        (now.tv_sec - look.last.tv_sec) * 1000000000LL + (now.tv_nsec - look.last.tv_nsec);
    if (since < LOOK_INTERVAL_NS) return false;
    look.last = now;
    return rebuild_finished(look.watch);
}

bool ends_watching(outcome result) {
    return result.kind == outcome_kind::interrupted || result.kind == outcome_kind::timed_out ||
           result.kind == outcome_kind::adapter_lost || result.kind == outcome_kind::output_closed;
}

// Until the next finished rebuild (`rebuilt` set): attached with -c (unless the last
// run's upload read back wrong, after which nothing more goes to the console), else
// waiting quietly. A session may end first, by --until or --fail-on.
outcome until_rebuilt(link_context &link, const cli_options &options, pcdrv_server &server,
                      file_watch &watch, text_watch &lines, outcome last, bool &rebuilt) {
    rebuilt = false;
    // What the last run said is seen while it waits.
    if (!report_flush()) return {outcome_kind::output_closed};
    if (options.console && last.kind != outcome_kind::verify_failed) {
        link.failure = 0; // what failed before has been reported with its run
        session_look look{watch};
        console_pause pause{rebuilt_meanwhile, &look};
        const outcome session = console_loop(link, server, lines, &pause);
        rebuilt = pause.taken;
        return session;
    }
    rebuilt = wait_for_rebuild(watch, link.cancel);
    if (rebuilt) return DONE;
    if (watch.lost) return FAILED;
    return link_failure(link);
}

// The rebuilt file, checked as the operation checks it. Run again only when it loads:
// `options` and `input` keep the last run's until then. Returns whether it ran.
bool run_rebuilt(link_context &link, cli_options &options, pcdrv_server &server, run_input &input,
                 outcome &last) {
    cli_options rebuilt = options;
    run_input loaded;
    if (!succeeded(load_input(rebuilt, loaded))) return false; // said why
    report(report_level::note, "Rebuilt: running '%s' again\n", options.file_path);
    options = rebuilt;
    input = std::move(loaded);
    // The old program's files, and what it said that is still to be read as text: the
    // reset ends it.
    pcdrv_close_all(server);
    server.resyncing = false;
    link.reread = {};
    rebuilt.reset = true;
    last = reset_and_run(link, rebuilt, input);
    if (succeeded(last) && link_cancelled(link)) last = link_failure(link);
    return true;
}

} // namespace

outcome keep_watching(link_context &link, cli_options &options, pcdrv_server &server,
                      run_input &input, file_watch &watch, outcome first) {
    if (ends_watching(first)) return first;
    if (options.console) ignore_broken_pipe();
    report(report_level::note, "Watching '%s' for rebuilds until Ctrl+C\n", options.file_path);
    text_watch lines; // a line the console is in the middle of goes on across runs
    if (!watch_session_patterns(options, lines)) return NO_MEMORY;
    outcome last = first;
    for (;;) {
        // Not held while waiting: a rebuild is read anew.
        input.file.reset();
        input.memory.reset();
        bool rebuilt = false;
        const outcome waited = until_rebuilt(link, options, server, watch, lines, last, rebuilt);
        if (!succeeded(waited) || !rebuilt) return waited;
        if (run_rebuilt(link, options, server, input, last) && ends_watching(last)) return last;
    }
}

} // namespace ferrule
