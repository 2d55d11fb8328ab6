#include "console/console_loop.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ftdi.h>
#include <initializer_list>

#include "console/pcdrv.h"
#include "link/adapter.h"
#include "link/command_frame.h"
#include "link/link_context.h"

namespace {

volatile sig_atomic_t stop_signal = 0;

void note_signal(int signal) {
    stop_signal = signal;
}

// The user ends the console by interrupting it. The handler only takes note; the
// loop then leaves in order, so no file loses what the console wrote to it.
void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

[[noreturn]] void leave(int signal) {
    pcdrv_close_all();
    fflush(stdout);
    close_adapter();
    free_adapter();
    _exit(128 + signal);
}

} // namespace

void console_loop() {
    catch_stop_signals();
    bool unflushed = false;
    for (;;) {
        if (stop_signal != 0) leave(stop_signal);
        uint8_t byte = 0;
        if (ftdi_read_data(link_context, &byte, 1) != 1) {
            // Nothing arrived within the adapter's latency: show what the console has
            // said so far, so that a reader at the other end of a pipe is not kept waiting.
            if (unflushed) fflush(stdout);
            unflushed = false;
            continue;
        }
        if (byte == PCDRV_ESCAPE) {
            pcdrv_handle_request();
            continue;
        }
        putc(byte, stdout);
        unflushed = true;
    }
}
