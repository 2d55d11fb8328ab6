// --max-time's deadline, in a child process of its own: first it raises the stop flag as a
// stop signal would, then, if the process is still going a grace period later, ends it.
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/stop_signals.h"

using namespace ferrule;

namespace {

// What a child that never looks at the stop flag after it is raised says and exits with.
struct child_end {
    int status = -1;
    std::string err;
};

child_end run_stuck_child() {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        arm_deadline(10000);
        const volatile sig_atomic_t *flag = stop_signal_flag();
        while (*flag == 0)
            pause();
        // Raised by the deadline: the run ends as timed out, not as interrupted.
        if (stopped_by(*flag).kind != outcome_kind::timed_out || !deadline_reached()) _exit(3);
        for (;;)
            pause(); // stuck where no flag is looked at
    }
    close(err_pipe[1]);
    child_end end;
    char buffer[256];
    for (ssize_t got; (got = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        end.err.append(buffer, static_cast<size_t>(got));
    close(err_pipe[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

TEST(Deadline, StopsTheRunThenEndsOneThatIsStuck) {
    const child_end end = run_stuck_child();
    EXPECT_EQ(end.status, TIMED_OUT_STATUS);
    EXPECT_EQ(end.err, "ferrule: --max-time ran out and the run did not end in order; ending it "
                       "now\n");
}

TEST(Deadline, OtherSignalsInterrupt) {
    EXPECT_EQ(stopped_by(SIGINT).kind, outcome_kind::interrupted);
    EXPECT_EQ(stopped_by(SIGINT).signal, SIGINT);
    EXPECT_EQ(exit_status(stopped_by(SIGTERM)), 143);
    EXPECT_EQ(exit_status({outcome_kind::timed_out}), 124);
}

} // namespace
