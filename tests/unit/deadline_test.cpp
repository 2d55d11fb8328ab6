// --max-time's deadline, in a child process of its own: first it raises the stop flag as a
// stop signal would, then, if the process is still going a grace period later, ends it.
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/stop_signals.h"

using namespace ferrule;

namespace {

// What a child that never looks at the stop flag after it is raised says, writes to its
// log, and exits with.
struct child_end {
    int status = -1;
    std::string err;
    std::string log;
};

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

child_end run_stuck_child() {
    int err_pipe[2];
    int log_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(log_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(log_pipe[0]);
        keep_last_record(log_pipe[1], "outcome ended at once");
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
    close(log_pipe[1]);
    child_end end;
    end.err = read_all(err_pipe[0]);
    end.log = read_all(log_pipe[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    return end;
}

TEST(Deadline, StopsTheRunThenEndsOneThatIsStuck) {
    const child_end end = run_stuck_child();
    EXPECT_EQ(end.status, TIMED_OUT_STATUS);
    EXPECT_EQ(end.err, "ferrule: --max-time ran out and the run did not end in order; ending it "
                       "now\n");
    // The log's last record, timed as its others are.
    EXPECT_TRUE(std::regex_match(end.log, std::regex("[0-9]+\\.[0-9]{3} outcome ended at once\n")))
        << end.log;
}

TEST(Deadline, OtherSignalsInterrupt) {
    EXPECT_EQ(stopped_by(SIGINT).kind, outcome_kind::interrupted);
    EXPECT_EQ(stopped_by(SIGINT).signal, SIGINT);
    EXPECT_EQ(exit_status(stopped_by(SIGTERM)), 143);
    EXPECT_EQ(exit_status({outcome_kind::timed_out}), 124);
}

} // namespace
