// ferrule: drives a PlayStation's resident monitor through an FTDI USB adapter.
//
// Everything the command line names is checked before the adapter is opened;
// then the reset, the action, and either the console session or the close.
// "--exe" stops after the checks, with the PS-EXE written, and never opens it.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "cli/actions.h"
#include "cli/adapter_session.h"
#include "cli/choose_adapter.h"
#include "cli/exit_status.h"
#include "cli/run_plan.h"
#include "cli/terminal_progress.h"
#include "cli/usage.h"
#include "common/stop_signals.h"
#include "console/console_loop.h"
#include "console/pcdrv_server.h"
#include "link/ftdi_adapter.h"
#include "vram/capture_vram.h"

namespace {

// The console needs a moment to come back after a reset before it takes a command.
constexpr useconds_t RESET_SETTLE_MICROSECONDS = 1000000;

action_result capture(link_context &link, const cli_options &options) {
    switch (capture_vram(link, options.x, options.y, options.w, options.h, options.file_path)) {
    case VRAM_DONE:
        return ACTION_DONE;
    case VRAM_LINK_FAILURE:
        return ACTION_LINK_FAILURE;
    case VRAM_ALLOCATION_FAILURE:
        return ACTION_ALLOCATION_FAILURE;
    case VRAM_OUTPUT_FAILURE:
        break;
    }
    return ACTION_OUTPUT_FAILURE;
}

action_result run_action(link_context &link, const cli_options &options, run_buffer &buffer) {
    switch (options.mode) {
    case MODE_UPLOAD:
        return run_upload(link, options, buffer.get());
    case MODE_FLASH:
        return run_flash(link, options, buffer.get());
    case MODE_EXECUTE:
        return run_execute(link, options, buffer.get());
    case MODE_DOWNLOAD:
        return run_download(link, options, buffer);
    case MODE_VRAM:
        return capture(link, options);
    default:
        return ACTION_DONE;
    }
}

// What a run leaves for the end of main.
struct run_end {
    int status = EXIT_DONE;
    bool adapter_lost = false; // it could not be reopened after the reset
    // What was uploaded did not read back the same: nothing more goes to the
    // console, not even a session's answers.
    bool keep_off = false;
};

// The reset, if asked for, then the action.
run_end run(link_context &link, const cli_options &options, run_buffer &buffer) {
    if (options.reset) {
        switch (reset_console(link)) {
        case RESET_DONE:
            break;
        case RESET_LINK_FAILURE:
            return {EXIT_FAILED}; // no action runs after a failed reset
        case RESET_ADAPTER_FAILURE:
            return {EXIT_FAILED, true};
        }
        if (options.mode == MODE_NONE) return {EXIT_DONE};
        usleep(RESET_SETTLE_MICROSECONDS);
    }
    switch (run_action(link, options, buffer)) {
    case ACTION_DONE:
        return {EXIT_DONE};
    case ACTION_LINK_FAILURE:
        report_link_failure();
        return {EXIT_FAILED};
    case ACTION_ALLOCATION_FAILURE:
        if (!options.console) print_usage();
        return {EXIT_FAILED};
    case ACTION_OUTPUT_FAILURE:
        break;
    case ACTION_VERIFY_FAILURE:
        return {EXIT_FAILED, false, true};
    }
    return {EXIT_FAILED};
}

// Stays attached until the user ends the session. A run that failed before it
// ends with 1 however the session ends, so that a script sees the failure.
int attach(link_context &link, pcdrv_server &server, int status) {
    catch_stop_signals();
    link.cancel = stop_signal_flag();
    link.failure = 0; // what failed before the session has been reported with its action
    const console_end end = console_loop(link, server);
    pcdrv_close_all(server);
    fflush(stdout);
    close_adapter(link.port);
    if (status == EXIT_FAILED || end.why == console_end::LINK_LOST) return EXIT_FAILED;
    if (end.why == console_end::OUTPUT_CLOSED) return 128 + SIGPIPE;
    return 128 + end.signal;
}

// "--help" and "--version" are answered at once: asking what ferrule is or how to
// call it must work with no adapter plugged in. Returns whether one was.
bool answer_info_request(info_request request) {
    switch (request) {
    case INFO_VERSION:
        return true;
    case INFO_HELP:
        print_help();
        return true;
    case INFO_LIST:
    case INFO_NONE:
        break;
    }
    return false;
}

link_context link_for(adapter &port, const cli_options &options) {
    link_context link{port};
    link.timeout_ms = options.timeout_ms;
    if (options.latency_ms != 0) {
        link.latency_ms = options.latency_ms;
        link.latency_chosen = true;
        // Same bytes on the wire, fewer transfers: offered with the timer, never by default.
        link.whole_blocks = true;
    }
    return link;
}

} // namespace

int main(int argc, char **argv) {
    printf("ferrule %s\n", FERRULE_VERSION);
    const info_request request = find_info_request(argc, argv);
    if (answer_info_request(request)) return EXIT_DONE;

    cli_options options;
    pcdrv_server server;
    run_buffer buffer;
    run_plan checked{true, false, EXIT_DONE};
    if (request != INFO_LIST) {
        checked = check_everything(argc, argv, options, server, buffer);
        if (!checked.go_on) return checked.status;
        // Looked at only by a run that opens an adapter, and before it looks for one.
        if (!adapter_from_environment(options.adapter)) return EXIT_REFUSED;
    }

    const auto port = make_ftdi_adapter();
    if (port == nullptr) {
        fwrite("ftdi_new failed\n", 1, 16, stderr);
        return EXIT_FAILED;
    }
    if (request == INFO_LIST) return list_adapters(*port);
    if (!choose_adapter(*port, options.adapter)) return EXIT_FAILED;
    link_context link = link_for(*port, options);
    // A terminal gets a richer progress line; pipes and files keep the plain one.
    terminal_progress tty_state;
    progress_display tty_display = terminal_progress_display(tty_state);
    if (isatty(STDOUT_FILENO) != 0) link.progress = &tty_display;
    if (!open_adapter(link)) return EXIT_FAILED;
    port->flush();

    run_end ran{checked.status};
    if (checked.act) {
        ran = run(link, options, buffer);
        if (ran.adapter_lost) return EXIT_FAILED;
    }
    const int status = ran.status;
    buffer.reset();
    if (options.console && !ran.keep_off) return attach(link, server, status);
    fflush(stdout);
    return close_adapter(*port) ? status : EXIT_FAILED;
}
