#pragma once
#include <csignal>
#include <cstdint>

#include "common/outcome.h"
#include "common/tuning.h"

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

// --max-time: `microseconds` from now the flag is raised as a stop signal raises it, and
// the run ends in order. A run still going DEADLINE_GRACE_MICROSECONDS later (stuck in a
// call that no flag reaches: an adapter open, a write to a reader that never reads) is
// told so on standard error and exits at once with TIMED_OUT_STATUS.
void arm_deadline(int64_t microseconds);
bool deadline_reached();

// The record the last-resort end above writes to the log `fd` (its time first), through
// async-signal-safe calls only; -1 for none. `record` must live as long as it is kept.
void keep_last_record(int fd, const char *record);

// A temporary file that --max-time's last resort removes before it ends the process, so
// that no half-written ".ferrule-XXXXXX" is left beside the file it was to replace. The
// directory descriptor must stay open until the file is forgotten. Returns the slot to
// forget it by, or -1 when every slot is taken or the name is too long to keep.
int remove_at_last_resort(int dir_fd, const char *name);
void forget_at_last_resort(int slot);

// Whether a call that failed with `error_code` was cut short by a stop signal or the
// deadline (a blocking open of a FIFO no one reads): the run then ends as stopped.
bool stopped_in_call(int error_code);

// Before a call that may block until someone else acts (opening a FIFO): false with
// errno EINTR when a stop came already, which would then never cut the call short.
bool no_stop_yet();

// What a run ended by the stop flag's `signal` amounts to: timed_out when it was the
// deadline, interrupted otherwise.
outcome stopped_by(int signal);

} // namespace ferrule
