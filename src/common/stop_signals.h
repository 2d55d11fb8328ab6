#pragma once
#include <csignal>

namespace ferrule {

// SIGINT, SIGTERM and SIGHUP end an operation or a console session. Once caught they
// only take note, so that the run can close its files and the adapter in order and
// end its progress line: the link gives up at its next read or write, the console
// loop at its next poll.
void catch_stop_signals();

// The stop signals above, as a set: for a wait that must not miss one (ppoll).
void stop_signal_set(sigset_t &set);

// A console session notices a reader that went away (ferrule -c | head) where its
// write fails, and ends in order, rather than being killed by SIGPIPE.
void ignore_broken_pipe();

// The signal caught, or 0. The flag the link watches.
const volatile sig_atomic_t *stop_signal_flag();

} // namespace ferrule
