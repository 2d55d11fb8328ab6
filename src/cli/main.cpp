// ferrule: drives a PlayStation's resident monitor through an FTDI USB adapter.
//
// main reads: parse and check the whole command line before the adapter is opened,
// open it, run the reset and the operation, then stay attached or close, and turn
// the run's outcome into the exit status. "--exe" stops after the checks, with the
// PS-EXE written, and never opens the adapter.
#include <unistd.h>

#include "cli/choose_adapter.h"
#include "cli/run_once.h"
#include "cli/run_plan.h"
#include "cli/session_patterns.h"
#include "cli/standard_streams.h"
#include "cli/terminal_progress.h"
#include "cli/usage.h"
#include "cli/watch.h"
#include "common/reporter.h"
#include "common/run_log.h"
#include "common/stop_signals.h"
#include "console/console_loop.h"
#include "link/ftdi_adapter.h"
#include "ops/adapter_session.h"
#include "ops/operation.h"
#include "ops/write_exe.h"

namespace ferrule {

namespace {

// Stays attached until the user ends the session. A run that failed before it ends
// with that failure however the session ends, so that a script sees it.
outcome attach(link_context &link, pcdrv_server &server, const cli_options &options,
               outcome before) {
    ignore_broken_pipe();
    link.failure = 0; // what failed before the session has been reported with its operation
    text_watch lines;
    const outcome end =
        watch_session_patterns(options, lines) ? console_loop(link, server, lines) : NO_MEMORY;
    pcdrv_close_all(server);
    report_flush();
    close_adapter(link.port);
    return exit_status(before) == exit_status(FAILED) ? before : end;
}

link_context link_for(adapter &port, const cli_options &options) {
    link_context link{port};
    link.timeout_ms = options.timeout_ms;
    link.writes = options.writes;
    link.streamed = options.fast;
    // --latency stays the timer's own knob; --fast alone takes the shortest.
    const int32_t latency = options.latency_ms != 0 ? options.latency_ms
                            : options.fast          ? SHORTEST_LATENCY_MS
                                                    : 0;
    if (latency != 0) {
        link.latency_ms = latency;
        link.latency_chosen = true;
    }
    return link;
}

// The libftdi1 adapter, or null, said why.
std::unique_ptr<adapter> new_ftdi_adapter() {
    auto port = make_ftdi_adapter();
    if (port == nullptr) report(report_level::error, "ftdi_new failed\n");
    return port;
}

// The reset and the operation the plan asks for, on the opened adapter; or what the run
// had come to before it, when it only attaches.
outcome run_first(link_context &link, const cli_options &options, const run_plan &plan,
                  const run_input &input, const adapter_choice &choice) {
    if (plan.next != next_step::run) return plan.so_far;
    outcome result = reset_and_run(link, options, input);
    // What failed once the deadline had passed failed because of it: a wait it cut short
    // (the open of a FIFO to write the file into, say).
    if (!succeeded(result) && deadline_reached()) result = {outcome_kind::timed_out};
    // A console that never said a word may be behind another adapter.
    if (result.kind == outcome_kind::link_failed && !link.heard && link.failure == 0)
        report_unanswered(choice);
    // Stopped while the operation could no longer be cut short (its file being written):
    // it is done, and the run ends as the user asked.
    if (succeeded(result) && link_cancelled(link)) result = link_failure(link);
    return result;
}

// After the first run: watching for rebuilds (`watch` set), attached, or done; then the
// adapter is closed.
outcome run_on(link_context &link, const cli_options &options, pcdrv_server &server,
               run_input &input, file_watch *watch, outcome result) {
    if (watch != nullptr) {
        cli_options latest = options; // each rebuild that loads brings its own length
        result = keep_watching(link, latest, server, input, *watch, result);
        if (result.kind == outcome_kind::adapter_lost) return result;
        pcdrv_close_all(server);
        report_flush();
        return close_adapter(link.port) ? result : FAILED;
    }
    input.file.reset();
    input.memory.reset();
    // What was uploaded did not read back the same: nothing more goes to the console,
    // not even a session's answers. A stopped run goes no further either.
    if (options.console && result.kind != outcome_kind::verify_failed &&
        result.kind != outcome_kind::interrupted && result.kind != outcome_kind::timed_out)
        return attach(link, server, options, result);
    report_flush();
    return close_adapter(link.port) ? result : FAILED;
}

// Opens the adapter for `plan` and runs it to the end.
outcome open_and_run(const cli_options &options, const run_plan &plan, pcdrv_server &server,
                     run_input &input) {
    // Watched from before the first run, so that a rebuild during it is not missed.
    file_watch watch;
    const bool watching = options.watch && (plan.next == next_step::run || plan.input_unusable);
    if (watching && !start_watch(watch, options.file_path, options.settle_ms)) return FAILED;
    // From here on a stop signal ends the run in order, whatever it is doing.
    catch_stop_signals();
    const auto port = new_ftdi_adapter();
    if (port == nullptr) return FAILED;
    adapter_choice choice;
    if (!choose_adapter(*port, options.adapter, choice)) return FAILED;
    link_context link = link_for(*port, options);
    link.cancel = stop_signal_flag();
    if (!choice.found.empty()) link.denied_when_listed = choice.found[choice.index].denied;
    // A terminal gets a richer progress line; pipes and files keep the plain one.
    terminal_progress tty_state;
    progress_display tty_display = terminal_progress_display(tty_state);
    // With the data on standard output, the progress line goes to standard error.
    tty_state.fd = options.output_to_stdout ? STDERR_FILENO : STDOUT_FILENO;
    const bool terminal = isatty(tty_state.fd) != 0;
    const progress_line_guard line_guard(terminal ? &tty_state : nullptr);
    if (terminal) link.progress = &tty_display;
    // A deadline that passed while the adapter was being found ends the run here.
    if (link_cancelled(link)) return stopped_by(*link.cancel);
    if (!open_adapter(link)) return link_cancelled(link) ? stopped_by(*link.cancel) : FAILED;
    port->flush();

    const outcome result = run_first(link, options, plan, input, choice);
    if (result.kind == outcome_kind::adapter_lost) return result;
    return run_on(link, options, server, input, watching ? &watch : nullptr, result);
}

// "--list": the adapters plugged in.
outcome list_plugged_adapters() {
    const auto port = new_ftdi_adapter();
    if (port == nullptr) return FAILED;
    return list_adapters(*port);
}

// Once the line is read: standard output for the messages or for the data alone,
// --quiet, and what was said so far (the banner first) where it now belongs.
void speak_as_asked(const cli_options &options) {
    set_report_sink(stdio_sink(options.output_to_stdout ? standard_output_use::data
                                                        : standard_output_use::messages));
    set_report_quiet(options.quiet);
    release_reports();
}

// What the checked line asks for, once the deadline and the log are in place.
outcome run_as_planned(cli_options &options, const run_plan &plan, pcdrv_server &server,
                       run_input &input) {
    if (plan.next == next_step::write_exe)
        return write_exe({input.memory.get(), static_cast<size_t>(options.size)}, options.file_path,
                         {options.exe_output, options.output_to_stdout});
    // Looked at only by a run that opens an adapter, and before it looks for one.
    if (!adapter_from_environment(options.adapter)) return REFUSED;
    return open_and_run(options, plan, server, input);
}

outcome run_command_line(int argc, char **argv) {
    // "--help" and "--version" are answered at once: asking what ferrule is or how to
    // call it must work with no adapter plugged in.
    const info_request asked = find_info_request(argc, argv);
    if (asked != info_request::none) release_reports();
    switch (asked) {
    case info_request::help:
        print_help();
        return DONE;
    case info_request::version:
        return DONE;
    case info_request::list:
        return list_plugged_adapters();
    case info_request::none:
        break;
    }
    cli_options options;
    pcdrv_server server;
    run_input input;
    const run_plan plan = check_everything(argc, argv, options, server, input);
    speak_as_asked(options);
    if (plan.next == next_step::stop) return plan.so_far;
    // --max-time counts from here: the line is checked and the input read.
    if (options.max_time_us > 0) arm_deadline(options.max_time_us);
    run_log log;
    file_error error;
    if (options.log_path != nullptr && !start_run_log(log, options.log_path, error)) {
        report(report_level::failure, "Unable to write the log '%s': %s\n", options.log_path,
               describe(error));
        return REFUSED;
    }
    const outcome result = run_as_planned(options, plan, server, input);
    if (result.kind == outcome_kind::timed_out)
        report(report_level::failure, "Stopped: still going after --max-time %s s\n",
               options.max_time);
    report(report_level::run_event, "exit status %d\n", exit_status(result));
    end_run_log(log);
    return result;
}

} // namespace

} // namespace ferrule

int main(int argc, char **argv) {
    ferrule::take_closed_standard_descriptors();
    // Held until the line is read, which says where and whether it is shown.
    ferrule::hold_reports();
    ferrule::report(ferrule::report_level::banner, "ferrule %s\n", FERRULE_VERSION);
    const ferrule::outcome result = ferrule::run_command_line(argc, argv);
    ferrule::release_reports(); // a no-op once the run has released them
    ferrule::report_flush();
    return ferrule::exit_status(result);
}
