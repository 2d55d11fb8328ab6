#pragma once
#include <csignal>

namespace ferrule {

// SIGINT, SIGTERM and SIGHUP end a console session. Once caught they only take
// note, so that the session can close its files and the adapter in order: the
// link gives up at its next read or write, the console loop at its next poll.
void catch_stop_signals();

// The signal caught, or 0. The flag the link watches.
const volatile sig_atomic_t *stop_signal_flag();

} // namespace ferrule
