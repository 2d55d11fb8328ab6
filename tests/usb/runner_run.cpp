/*
 * Runs the USB runner in a forked child with its stdout and stderr on two pipes. The parent drains
 * both until end of file, can send one signal when a given text shows up in stdout, and kills the
 * child after about 20 seconds. Only then does it reap the child for its exit status.
 */
#include "usb/runner_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

runner_result run_runner(const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env,
                         const std::string &ready, int signal) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Cleared before `env` is applied, so a value inherited from the test's own environment
        // can't leak into the run.
        for (const char *name : {"VCONSOLE_DIR", "VCONSOLE_TIMING", "VCONSOLE_USB_ANSWER_DELAY_MS"})
            unsetenv(name);
        for (const auto &[name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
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
    // While the parent held a write end, the reads below would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    runner_result result;
    bool sent = signal == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *into[2] = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // The 50 ms limit keeps the deadline check running while the child is silent.
        poll(fds, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            char chunk[256];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips a negative descriptor and zeroes its revents; two of them end the
                // loop.
                fds[i].fd = -1;
            }
        }
        // Searches all output so far, so a text split between two chunks is still found.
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
    // A child ended by a signal leaves `status` as it was initialized.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}
