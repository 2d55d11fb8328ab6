// --max-time's deadline, in a child process of its own: first it raises the stop flag as a
// stop signal would, then, if the process is still going a grace period later, ends it.
#include <fcntl.h>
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

// `temp_dir` holds a temporary file the child has the last resort remove.
child_end run_stuck_child(const std::string &temp_dir) {
    int err_pipe[2];
    int log_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(log_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(log_pipe[0]);
        keep_last_record(log_pipe[1], "outcome ended at once");
        const int dir = open(temp_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || remove_at_last_resort(dir, ".ferrule-AbC123") < 0) _exit(4);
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
    char dir_template[] = "/tmp/ferrule-deadline-XXXXXX";
    const char *dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string temp = std::string(dir) + "/.ferrule-AbC123";
    const std::string kept = std::string(dir) + "/kept.bin";
    for (const std::string &name : {temp, kept})
        close(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    const child_end end = run_stuck_child(dir);
    // The half-written temporary file is gone; nothing else is touched.
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
    EXPECT_EQ(access(kept.c_str(), F_OK), 0);
    unlink(kept.c_str());
    rmdir(dir);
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
