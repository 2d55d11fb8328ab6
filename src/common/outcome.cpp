#include "common/outcome.h"

#include <csignal>

namespace ferrule {

int exit_status(outcome result) {
    constexpr int SIGNAL_STATUS_BASE = 128; // as the shell reports a death by signal
    switch (result.kind) {
    case outcome_kind::done:
        return 0;
    case outcome_kind::refused:
        return 2;
    case outcome_kind::failed:
    case outcome_kind::no_memory:
    case outcome_kind::link_failed:
    case outcome_kind::verify_failed:
    case outcome_kind::adapter_lost:
        break;
    case outcome_kind::output_closed:
        return SIGNAL_STATUS_BASE + SIGPIPE;
    case outcome_kind::interrupted:
        return SIGNAL_STATUS_BASE + result.signal;
    }
    return 1;
}

} // namespace ferrule
