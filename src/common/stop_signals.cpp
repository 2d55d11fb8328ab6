#include "common/stop_signals.h"

#include <initializer_list>

namespace ferrule {

namespace {

volatile sig_atomic_t caught = 0;

void note_signal(int signal) {
    caught = signal;
}

} // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void ignore_broken_pipe() {
    signal(SIGPIPE, SIG_IGN);
}

const volatile sig_atomic_t *stop_signal_flag() {
    return &caught;
}

} // namespace ferrule
