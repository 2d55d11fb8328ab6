// vconsole-usb-run as a wrapper: the program's status comes back, a signal that killed it
// becomes 128 + its number, and the signals that end a terminal job are passed on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct runner_result {
    std::string out;
    std::string err;
    int status = -1; // the runner's exit status; -1 when it did not exit by itself
};

// Runs the runner with `args` (no console directory: defaults, nothing saved); once its
// standard output holds `ready`, sends it `signal`.
runner_result run_runner(const std::vector<std::string> &args, const std::string &ready = "",
                         int signal = 0) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        unsetenv("VCONSOLE_DIR");
        if (std::string(PRELOAD_FIRST).empty()) {
            unsetenv("VCONSOLE_PRELOAD_FIRST");
        } else {
            setenv("VCONSOLE_PRELOAD_FIRST", PRELOAD_FIRST, 1);
            // The sanitizer runtime is preloaded into sh too, which frees nothing at exit.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        }
        std::vector<std::string> copies{VCONSOLE_USB_RUNNER};
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(99);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    runner_result result;
    bool sent = signal == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *into[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        poll(fds, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char chunk[256];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (!sent && result.out.find(ready) != std::string::npos) {
            kill(pid, signal);
            sent = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    for (const pollfd &fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TEST(UsbRunner, GivesBackTheProgramsStatus) {
    const std::string usage = "usage: vconsole-usb-run PROGRAM [ARGS...]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2"}, 0, "err\n"},
        {{"sh", "-c", "exit 7"}, 7, ""},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, ""},
        {{"/nonexistent/program"},
         127,
         "vconsole-usb-run: cannot run /nonexistent/program: No such file or directory\n"},
        {{}, 125, usage}, // no program: the usage, first line shown
    };
    for (const auto &c : cases) {
        const auto run = run_runner(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.status, c.status) << name;
        EXPECT_EQ(run.err.substr(0, c.err.empty() ? std::string::npos : c.err.size()), c.err)
            << name;
        EXPECT_EQ(run.out, c.status == 0 ? "out\n" : "") << name;
    }
}

TEST(UsbRunner, PassesOnTheSignalsThatEndAJob) {
    const std::string script = "trap 'exit 41' INT; trap 'exit 42' TERM; trap 'exit 43' HUP; "
                               "echo ready; while :; do sleep 0.05; done";
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 41}, {SIGTERM, 42}, {SIGHUP, 43}};
    for (const auto &c : cases) {
        const auto run = run_runner({"sh", "-c", script}, "ready\n", c.signal);
        EXPECT_EQ(run.out, "ready\n") << c.signal;
        EXPECT_EQ(run.status, c.status) << c.signal;
    }
}

} // namespace
