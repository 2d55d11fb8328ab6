// ferrule: drives a PlayStation's resident monitor through an FTDI USB adapter.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ftdi.h>
#include <unistd.h>

#include "cli/actions.h"
#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/usage.h"
#include "console/console_loop.h"
#include "console/file_table.h"
#include "link/adapter.h"
#include "link/link_context.h"
#include "link/send_command.h"
#include "vram/capture_vram.h"

namespace {

// The console needs a moment to come back after a reset before it takes a command.
constexpr useconds_t RESET_SETTLE_MICROSECONDS = 1000000;

cli_options options;
run_buffer buffer;

[[noreturn]] void close_and_exit(int status) {
    fflush(stdout);
    if (!close_adapter()) {
        free_adapter();
        exit(EXIT_FAILED);
    }
    free_adapter();
    exit(status);
}

void prepare_console() {
    file_table_clear();
    if (options.pcdrv_path != nullptr && chdir(options.pcdrv_path) != 0 && options.console)
        printf("Unable to serve files from '%s': %s\n", options.pcdrv_path, strerror(errno));
}

// The end of every run that got as far as its action (or a failed reset).
[[noreturn]] void finish(int status) {
    buffer.reset();
    prepare_console();
    if (options.console) console_loop();
    close_and_exit(status);
}

// The end of a run stopped before its action: refused options, a missing file, no memory.
[[noreturn]] void stop(int status) {
    buffer.reset();
    if (!options.console) print_usage();
    prepare_console();
    if (options.console) console_loop();
    close_and_exit(status);
}

[[noreturn]] void fail_adapter() {
    free_adapter();
    exit(EXIT_FAILED);
}

// Resets the console; on success the adapter has been closed and reopened.
bool reset_console() {
    puts("Resetting the PS1...");
    if (!send_command(CMD_RESET, nullptr, 0, 0) && !send_command(CMD_RESET, nullptr, 0, 0)) {
        puts("\nUSB error.");
        return false;
    }
    if (!close_adapter() || !open_adapter()) fail_adapter();
    return true;
}

int status_of(action_result result) {
    return result == ACTION_DONE ? EXIT_DONE : EXIT_FAILED;
}

[[noreturn]] void run_action() {
    action_result result = ACTION_DONE;
    switch (options.mode) {
    case MODE_UPLOAD:
        result = run_upload(options, buffer.get());
        break;
    case MODE_FLASH:
        result = run_flash(options, buffer.get());
        break;
    case MODE_EXECUTE:
        result = run_execute(options, buffer.get());
        break;
    case MODE_DOWNLOAD:
        result = run_download(options, buffer);
        break;
    case MODE_VRAM:
        switch (capture_vram(options.x, options.y, options.w, options.h, options.file_path)) {
        case VRAM_DONE:
            result = ACTION_DONE;
            break;
        case VRAM_LINK_FAILURE:
            result = ACTION_LINK_FAILURE;
            break;
        case VRAM_ALLOCATION_FAILURE:
            result = ACTION_ALLOCATION_FAILURE;
            break;
        case VRAM_OUTPUT_FAILURE:
            result = ACTION_OUTPUT_FAILURE;
            break;
        }
        break;
    default:
        break;
    }
    if (result == ACTION_ALLOCATION_FAILURE) stop(EXIT_FAILED);
    finish(status_of(result));
}

} // namespace

int main(int argc, char **argv) {
    printf("ferrule %s\n", FERRULE_VERSION);
    // Asking what ferrule is or how to call it must work with no adapter plugged in.
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) return EXIT_DONE;
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        print_help();
        return EXIT_DONE;
    }
    if (!create_adapter()) return EXIT_FAILED;
    if (!open_adapter()) fail_adapter();
    ftdi_tcioflush(link_context);

    if (argc < 2) {
        puts("No file specified.");
        stop(EXIT_REFUSED);
    }
    if (!parse_options(argc, argv, options)) stop(EXIT_REFUSED);
    // An action that reads or writes a file needs one, with or without a reset.
    if (options.file_path == nullptr && (!options.reset || mode_uses_file(options.mode))) {
        puts("No file specified.");
        stop(EXIT_REFUSED);
    }
    if (mode_loads_file(options.mode)) {
        if (!load_file(options.file_path, buffer, options.size)) stop(EXIT_FAILED);
        if (options.mode == MODE_EXECUTE &&
            !check_psexe(options.file_path, buffer.get(), options.size))
            stop(EXIT_FAILED);
    }
    if (options.reset) {
        if (!reset_console()) finish(EXIT_FAILED);
        if (options.mode == MODE_NONE) finish(EXIT_DONE);
        usleep(RESET_SETTLE_MICROSECONDS);
    } else if (options.mode == MODE_NONE) {
        puts("No command specified.");
        finish(EXIT_REFUSED);
    }
    run_action();
}
