// ferrule: drives a PlayStation's resident monitor through an FTDI USB adapter.
//
// Everything the command line names is checked before the adapter is opened;
// then the reset, the action, and either the console session or the close.
// "--exe" stops after the checks, with the PS-EXE written, and never opens it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/actions.h"
#include "cli/adapter_session.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/usage.h"
#include "common/stop_signals.h"
#include "console/console_loop.h"
#include "console/pcdrv_server.h"
#include "link/ftdi_adapter.h"
#include "vram/capture_vram.h"

namespace {

// The console needs a moment to come back after a reset before it takes a command.
constexpr useconds_t RESET_SETTLE_MICROSECONDS = 1000000;

// Reads the input file of an upload, execute or flash. A file that is not there
// is a slip on the command line; one that is there but cannot be used is a
// failed run. Returns the status, EXIT_DONE when the file is loaded.
int load_input(cli_options &options, run_buffer &buffer) {
    struct stat info {};
    if (stat(options.file_path, &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        printf("File '%s' not found !\n", options.file_path);
        return EXIT_REFUSED;
    }
    if (!load_file(options.file_path, buffer, options.size)) return EXIT_FAILED;
    if (options.mode != MODE_EXECUTE) return EXIT_DONE;
    // An ELF file is run as the PS-EXE made from it; the two are told apart by their
    // first bytes.
    if (is_elf(buffer.get(), static_cast<size_t>(options.size)) &&
        !convert_elf(options.file_path, buffer, options.size))
        return EXIT_FAILED;
    if (!check_psexe(options.file_path, buffer.get(), options.size)) return EXIT_FAILED;
    return EXIT_DONE;
}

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

// The reset, if asked for, then the action. Returns the run's status; sets
// `adapter_lost` when the adapter could not be reopened after the reset.
int run(link_context &link, const cli_options &options, run_buffer &buffer, bool &adapter_lost) {
    if (options.reset) {
        switch (reset_console(link)) {
        case RESET_DONE:
            break;
        case RESET_LINK_FAILURE:
            return EXIT_FAILED; // no action runs after a failed reset
        case RESET_ADAPTER_FAILURE:
            adapter_lost = true;
            return EXIT_FAILED;
        }
        if (options.mode == MODE_NONE) return EXIT_DONE;
        usleep(RESET_SETTLE_MICROSECONDS);
    }
    switch (run_action(link, options, buffer)) {
    case ACTION_DONE:
        return EXIT_DONE;
    case ACTION_LINK_FAILURE:
        report_link_failure();
        return EXIT_FAILED;
    case ACTION_ALLOCATION_FAILURE:
        if (!options.console) print_usage();
        return EXIT_FAILED;
    case ACTION_OUTPUT_FAILURE:
        break;
    }
    return EXIT_FAILED;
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
bool answer_info_request(int argc, char **argv) {
    switch (find_info_request(argc, argv)) {
    case INFO_VERSION:
        return true;
    case INFO_HELP:
        print_help();
        return true;
    case INFO_NONE:
        break;
    }
    return false;
}

// What the checks made before the adapter is opened decided.
struct plan {
    bool go_on; // false: exit at once with `status`
    bool act;   // run the reset and the action; otherwise only attach
    int status; // the run's status so far
};

// Everything the command line names is checked before the adapter is touched:
// the options, the served directory, the input file (loaded here).
plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                      run_buffer &buffer) {
    const line_verdict verdict = check_command_line(argc, argv, options);
    // A refused line still enters the console when "-c" was read before the refusal,
    // unless "--exe" asked for a run that leaves the console alone.
    if ((verdict == LINE_REFUSED || verdict == LINE_NO_COMMAND) &&
        (!options.console || options.exe_output != nullptr)) {
        if (verdict == LINE_REFUSED) print_usage();
        return {false, false, EXIT_REFUSED};
    }
    if ((options.pcdrv_path != nullptr || options.console) &&
        !pcdrv_serve_directory(server, options.pcdrv_path)) {
        printf("Unable to serve files from '%s': %s\n",
               options.pcdrv_path != nullptr ? options.pcdrv_path : ".", strerror(errno));
        return {false, false, EXIT_REFUSED};
    }
    if (verdict != LINE_RUN)
        return {true, false, verdict == LINE_ATTACH_ONLY ? EXIT_DONE : EXIT_REFUSED};
    if (!mode_loads_file(options.mode)) return {true, true, EXIT_DONE};
    const int loaded = load_input(options, buffer);
    if (loaded == EXIT_DONE && options.exe_output != nullptr)
        return {false, false, write_exe(options, buffer.get()) ? EXIT_DONE : EXIT_FAILED};
    if (loaded == EXIT_DONE) return {true, true, EXIT_DONE};
    if (options.console) return {true, false, loaded};
    print_usage();
    return {false, false, loaded};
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
    if (answer_info_request(argc, argv)) return EXIT_DONE;

    cli_options options;
    pcdrv_server server;
    run_buffer buffer;
    const plan checked = check_everything(argc, argv, options, server, buffer);
    if (!checked.go_on) return checked.status;

    const auto port = make_ftdi_adapter();
    if (port == nullptr) {
        fwrite("ftdi_new failed\n", 1, 16, stderr);
        return EXIT_FAILED;
    }
    link_context link = link_for(*port, options);
    if (!open_adapter(link)) return EXIT_FAILED;
    port->flush();

    int status = checked.status;
    if (checked.act) {
        bool adapter_lost = false;
        status = run(link, options, buffer, adapter_lost);
        if (adapter_lost) return EXIT_FAILED;
    }
    buffer.reset();
    if (options.console) return attach(link, server, status);
    fflush(stdout);
    return close_adapter(*port) ? status : EXIT_FAILED;
}
