/*
 * Turns an outcome into the process's exit status and into a short phrase for messages. Neither
 * switch has a default, so a compiler that checks enum switches can point out a kind added later;
 * a value that matches no case comes out as a general failure.
 */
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
        // SIGPIPE is 13 on Linux, which gives 141.
        return SIGNAL_STATUS_BASE + SIGPIPE;
    case outcome_kind::interrupted:
        // Needs `signal` set along with the kind: SIGINT, 2, gives 130.
        return SIGNAL_STATUS_BASE + result.signal;
    case outcome_kind::timed_out:
        return TIMED_OUT_STATUS;
    }
    // The failures that break out of the switch share this status.
    return 1;
}

std::string outcome_text(outcome result) {
    switch (result.kind) {
    case outcome_kind::done:
        return "done";
    case outcome_kind::refused:
        return "refused";
    case outcome_kind::failed:
        return "failed";
    case outcome_kind::no_memory:
        return "out of memory";
    case outcome_kind::link_failed:
        return "link failed";
    case outcome_kind::verify_failed:
        return "verify failed";
    case outcome_kind::adapter_lost:
        return "adapter lost";
    case outcome_kind::output_closed:
        return "standard output closed";
    case outcome_kind::interrupted:
        return "interrupted by signal " + std::to_string(result.signal);
    case outcome_kind::timed_out:
        return "timed out (--max-time)";
    }
    return "failed";
}

} // namespace ferrule
