#include "run/run_job.h"

#include <string>
#include <unistd.h>

#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "ops/adapter_open.h"
#include "ops/write_exe.h"
#include "run/adapter_choice.h"
#include "run/console_run.h"
#include "run/junit_report.h"
#include "run/rebuild_loop.h"
#include "run/run_log.h"
#include "run/terminal_progress.h"

namespace ferrule {

namespace {

std::unique_ptr<adapter> new_adapter(adapter_factory make_adapter) {
    auto port = make_adapter();
    if (port == nullptr) report(report_level::error, "ftdi_new failed\n");
    return port;
}

// The first run on the console, or what the job had come to before it when it only
// attaches. A console that never said a word may be behind another adapter.
outcome run_first(console_run &run, const adapter_choice &choice) {
    if (run.work.kind != job_kind::run) return run.work.before;
    const outcome result = run_on_console(run, run.work.reset.asked);
    if (result.kind == outcome_kind::link_failed && !run.link.heard && run.link.failure == 0)
        report_unanswered(choice);
    return result;
}

// -c after the first run: attached until the session ends. A run that failed before it
// ends with that failure however the session ends, so that a script sees it.
outcome attach(console_run &run, outcome before) {
    ignore_broken_pipe();
    const outcome end = stay_attached(run, nullptr);
    return exit_status(before) == exit_status(FAILED) ? before : end;
}

// After the first run: watching for rebuilds (`watch` set), attached, or done. A line
// that asks for a verdict has it once its run failed: a session would only wait.
outcome run_on(console_run &run, rebuild_watch *watch, outcome result) {
    if (watch != nullptr) return watch_for_rebuilds(run, *watch, result);
    run.input = run_input{}; // the session needs it no more
    const bool verdict_given = run.work.session.judged && !succeeded(result);
    if (run.work.session.attach && session_may_follow(result) && !verdict_given)
        return attach(run, result);
    return result;
}

// On the open link: the first run, then what follows it, then the one close.
outcome on_open_link(job &work, link_context &link, const adapter_choice &choice,
                     rebuild_watch *watch) {
    console_run run{work, link, work.session.patterns, std::move(work.input), {}, {}, false};
    pcdrv_serve(run.server, work.session.directory.release());
    const outcome first = run_first(run, choice);
    return close_run(run, run_on(run, watch, first));
}

// The adapter chosen and opened, with the progress line a terminal gets, then the run.
outcome on_the_console(job &work, adapter &port, rebuild_watch *watch) {
    adapter_choice choice;
    if (!choose_adapter(port, work.adapter, choice)) return FAILED;
    if (!choice.found.empty()) {
        const adapter_info &chosen = choice.found[choice.index];
        report(report_level::run_fact, "adapter %s\n",
               chosen.serial_read ? printable(chosen.serial).c_str() : "without a serial number");
    }
    // A terminal gets a richer progress line; pipes and files keep the plain one and a
    // closing line. With the data on standard output, it goes to standard error.
    terminal_progress progress;
    progress.fd = work.speech.data_on_stdout ? STDERR_FILENO : STDOUT_FILENO;
    progress.plain = isatty(progress.fd) == 0;
    progress_display display = terminal_progress_display(progress);
    const progress_line_guard line_guard(&progress);
    link_settings settings = work.link;
    settings.cancel = stop_signal_flag();
    settings.progress = &display;
    settings.denied_when_listed = !choice.found.empty() && choice.found[choice.index].denied;
    link_context link = make_link(port, settings);
    // A deadline that passed while the adapter was being found ends the run here.
    if (link_cancelled(link)) return stopped_by(*link.cancel);
    if (!open_adapter(link)) return link_cancelled(link) ? stopped_by(*link.cancel) : FAILED;
    port.flush();
    return on_open_link(work, link, choice, watch);
}

outcome with_the_adapter(job &work, adapter_factory make_adapter) {
    // Looked at only by a run that opens an adapter, and before it looks for one.
    if (!adapter_from_environment(work.adapter)) return REFUSED;
    // Watched from before the first run, so that a rebuild during it is not missed.
    rebuild_watch watch;
    if (work.rebuilds.watched &&
        !start_watch(watch, work.input_named.path, work.rebuilds.settle_ms))
        return FAILED;
    const auto port = new_adapter(make_adapter);
    if (port == nullptr) return FAILED;
    return on_the_console(work, *port, work.rebuilds.watched ? &watch : nullptr);
}

outcome carry_out(job &work, adapter_factory make_adapter) {
    if (work.kind != job_kind::write_exe) return with_the_adapter(work, make_adapter);
    const outcome written =
        write_exe({work.input.memory.get(), work.input.size}, work.input.name, work.exe_output);
    // Stopped once the file could no longer be cut short: it is written, and the run
    // ends as the user asked.
    const int stop = *stop_signal_flag();
    return succeeded(written) && stop != 0 ? stopped_by(stop) : written;
}

// The log, then the run. A stop during the log's open (a FIFO no one reads yet) ends
// the run as a stop does.
// --log, opened: done, or why not (said), or the stop that cut its open short.
outcome open_log(const job &work, run_log &log) {
    file_error error;
    if (work.session.log_path == nullptr ||
        start_run_log(log, work.session.log_path, work.command_line, error))
        return DONE;
    release_reports();
    if (stopped_in_call(error.code)) return stopped_by(*stop_signal_flag());
    report(report_level::failure, "Unable to write the log '%s': %s\n",
           printable(work.session.log_path).c_str(), describe(error));
    return REFUSED;
}

} // namespace

outcome run_job(job &work, adapter_factory make_adapter) {
    // From here on a stop signal ends the run in order, whatever it is doing: a blocking
    // open of the log or of an output is cut short too (no SA_RESTART).
    if (work.kind != job_kind::stop) catch_stop_signals();
    // --max-time counts from here: the line is checked and the input read.
    if (work.kind != job_kind::stop && work.deadline.microseconds > 0)
        arm_deadline(work.deadline.microseconds);
    run_log log;
    const outcome opened = open_log(work, log);
    if (opened.kind == outcome_kind::refused) return opened;
    junit_report junit;
    if (work.records.junit_path != nullptr)
        start_junit_report(junit, work.records.junit_path, work.records.case_name,
                           work.session.tap);
    // What was said while the line was read (the banner, a refusal) goes to the records too.
    release_reports();
    // A stop that cut the log's open short ends the run as any stop does.
    outcome result = !succeeded(opened)            ? opened
                     : work.kind == job_kind::stop ? work.before
                                                   : carry_out(work, make_adapter);
    if (result.kind == outcome_kind::timed_out)
        report(report_level::failure, "Stopped: still going after --max-time %s s\n",
               work.deadline.as_given);
    file_error error;
    if (work.records.junit_path != nullptr &&
        !end_junit_report(junit, result, work.deadline.as_given, error)) {
        report(report_level::failure, "Unable to write the JUnit report '%s': %s\n",
               work.records.junit_path, describe(error));
        // A CI job that reads the report must not pass without it.
        if (succeeded(result)) result = FAILED;
    }
    report(report_level::run_event, "exit status %d: %s\n", exit_status(result),
           outcome_text(result).c_str());
    end_run_log(log);
    return result;
}

outcome list_plugged_adapters(adapter_factory make_adapter) {
    const auto port = new_adapter(make_adapter);
    if (port == nullptr) return FAILED;
    return list_adapters(*port);
}

} // namespace ferrule
