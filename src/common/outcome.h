#pragma once
#include <string>

namespace ferrule {

// How an operation, a check or a console session ended. main turns the run's last
// outcome into the exit status, in one place: exit_status().
enum class outcome_kind {
    done,          // what was asked was done
    refused,       // the command line, or a file or directory it names, was refused
    failed,        // an input or output file or the adapter could not be used
    no_memory,     // a buffer the run needs could not be had
    link_failed,   // the console stopped answering or answered wrongly
    verify_failed, // what was read back differs from what was sent
    adapter_lost,  // the adapter went away: it could not be reopened or read
    output_closed, // standard output could no longer be written (the reader went away)
    interrupted,   // a stop signal ended the run
    timed_out,     // --max-time ran out before the run ended
};

struct outcome {
    outcome_kind kind = outcome_kind::done;
    int signal = 0; // for interrupted: which one
};

// As timeout(1) ends a command that ran out of time.
constexpr int TIMED_OUT_STATUS = 124;

constexpr outcome DONE{outcome_kind::done};
constexpr outcome REFUSED{outcome_kind::refused};
constexpr outcome FAILED{outcome_kind::failed};
constexpr outcome NO_MEMORY{outcome_kind::no_memory};
constexpr outcome LINK_FAILED{outcome_kind::link_failed};
constexpr outcome VERIFY_FAILED{outcome_kind::verify_failed};
constexpr outcome ADAPTER_LOST{outcome_kind::adapter_lost};

inline bool succeeded(outcome result) {
    return result.kind == outcome_kind::done;
}

// 0 done; 1 failed, whatever failed; 2 refused; 124 timed out; 128 + N for signal N,
// 141 (SIGPIPE) when standard output went away.
int exit_status(outcome result);

// A few words for a record of the run: "done", "link failed", "interrupted by signal 2".
std::string outcome_text(outcome result);

} // namespace ferrule
