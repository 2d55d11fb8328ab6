#include "common/stop_signals.h"

namespace ferrule {

namespace {

volatile sig_atomic_t caught = 0;

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void note_signal(int signal) {
    caught = signal;
}

} // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : STOP_SIGNALS)
        sigaction(signal, &action, nullptr);
}

void stop_signal_set(sigset_t &set) {
    sigemptyset(&set);
    for (int signal : STOP_SIGNALS)
        sigaddset(&set, signal);
}

void ignore_broken_pipe() {
    signal(SIGPIPE, SIG_IGN);
}

const volatile sig_atomic_t *stop_signal_flag() {
    return &caught;
}

} // namespace ferrule
