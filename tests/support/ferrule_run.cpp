/*
 * Starts the binary in a child process under the conditions the caller's options set, collects
 * what it prints and reports how it ended. The parent opens the pipes or pseudo-terminal and
 * forks; the child arranges descriptors, limits and environment, then execs. The parent meanwhile
 * loops over poll, feeding input, draining both outputs and deciding when to stop or kill the run.
 * Once both outputs have closed, or the deadline has passed, it reaps the child and masks the
 * printed times.
 */
#include "support/ferrule_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

std::string banner() {
    return std::string("ferrule ") + FERRULE_VERSION + "\n";
}

namespace {

// Appended to a bare directory path, hence the leading slashes. copy_runnables writes under these
// names and run_ferrule looks them up, so both must use the same ones.
const char *const BINARY_COPY = "/ferrule";
const char *const STANDIN_COPY = "/libvconsole_ftdi.so";

std::string preload_list(const std::string &runnables) {
    std::string list = PRELOAD_FIRST;
    if (!list.empty()) list += ":";
    return list + (runnables.empty() ? VCONSOLE_FTDI_LIBRARY : runnables + STANDIN_COPY);
}

// Reads once per call, so after poll reports the descriptor ready it does not block. End of file
// clears `open`, as does an error other than EINTR, such as the EIO a Linux pseudo-terminal master
// gives once its other side is closed.
void drain(int fd, std::string &into, bool &open) {
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0)
        into.append(chunk, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
        open = false;
}

} // namespace

std::string with_times_masked(const std::string &text) {
    // Exactly two decimals and the newline are required: " bytes moved in 0.42 s\n" becomes "
    // bytes moved in T s\n", while "0.4 s" stays as it is.
    static const std::regex closing("( bytes moved in )[0-9]+\\.[0-9]{2}( s\n)");
    return std::regex_replace(text, closing, "$1T$2");
}

bool copy_runnables(const std::string &directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto &[from, to] :
         {std::pair<const char *, const char *>{FERRULE_BINARY, BINARY_COPY},
          {VCONSOLE_FTDI_LIBRARY, STANDIN_COPY}}) {
        const fs::path copy = directory + to;
        if (!fs::copy_file(from, copy, fs::copy_options::overwrite_existing, error)) return false;
        fs::permissions(copy, fs::perms(0755), error);
        if (error) return false;
    }
    // Another user needs search permission on the directory itself, besides access to the files in
    // it.
    fs::permissions(directory, fs::perms(0755), error);
    return !error;
}

run_result run_ferrule(const std::vector<std::string> &args, const console_dir &console,
                       const run_options &options) {
    int out_pipe[2], err_pipe[2];
    if (options.terminal_output) {
        // out_pipe[0] is the terminal's master side, out_pipe[1] the side the binary writes.
        termios raw{};
        cfmakeraw(&raw);
        winsize size{};
        size.ws_col = options.terminal_columns;
        if (openpty(&out_pipe[0], &out_pipe[1], nullptr, &raw, &size) != 0)
            throw std::runtime_error("openpty failed");
    } else if (pipe(out_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    int in_pipe[2] = {-1, -1};
    if (options.standard_input) {
        if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
        // The run may end without reading it all: its write end then fails with EPIPE,
        // which must not end the test.
        signal(SIGPIPE, SIG_IGN);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the parent's SIG_IGN would otherwise
        // reach the binary and hide a broken output pipe from it.
        signal(SIGPIPE, SIG_DFL);
        dup2(out_pipe[1], 1);
        dup2(options.error_into_output ? out_pipe[1] : err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (options.standard_input_fd >= 0) {
            dup2(options.standard_input_fd, 0);
        } else if (options.standard_input) {
            dup2(in_pipe[0], 0);
            close(in_pipe[0]);
            // While the child held this write end, its own standard input would never reach end of
            // file.
            close(in_pipe[1]);
        } else {
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, 0);
        }
        // Comes after the dup2 calls, which would open these descriptors again.
        if (options.no_standard_input) close(0);
        if (options.no_standard_output) close(1);
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
            _exit(127);
        if (options.file_size_limit >= 0) {
            // With the signal ignored, a write past the limit returns EFBIG; with the default
            // action it kills the process. Both the disposition and the limits outlast exec.
            signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
            if (options.file_size_signal) {
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
            }
            const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_FSIZE, &bound);
        }
        if (options.memory_limit >= 0) {
            const rlim_t limit = static_cast<rlim_t>(options.memory_limit);
            const rlimit bound{limit, limit};
            setrlimit(RLIMIT_AS, &bound);
        }
        // Holds pointers into the strings declared below, which must live until exec. The order is
        // runner, wrapper words, binary, arguments: wrapper {"valgrind", "-q"} with args {"-r"}
        // runs valgrind -q <binary> -r.
        std::vector<char *> argv;
        std::string binary =
            options.runnables.empty() ? FERRULE_BINARY : options.runnables + BINARY_COPY;
        std::string runner;
        if (options.through_usb) {
#ifdef VCONSOLE_USB_RUNNER
            runner = VCONSOLE_USB_RUNNER;
            argv.push_back(runner.data());
            if (std::string(PRELOAD_FIRST).empty())
                unsetenv("VCONSOLE_PRELOAD_FIRST");
            else
                setenv("VCONSOLE_PRELOAD_FIRST", PRELOAD_FIRST, 1);
#else
            _exit(127);
#endif
        } else {
            setenv("LD_PRELOAD", preload_list(options.runnables).c_str(), 1);
        }
        std::vector<std::string> wrapper(options.wrapper);
        for (auto &word : wrapper)
            argv.push_back(word.data());
        setenv("VCONSOLE_DIR", console.path().c_str(), 1);
        // Precedes the caller's variables so that a value given there wins.
        unsetenv("FERRULE_ADAPTER");
        std::vector<std::string> variables(options.environment);
        // putenv keeps the pointer instead of copying, so `variables` must last until exec.
        for (auto &variable : variables)
            putenv(variable.data());
        argv.push_back(binary.data());
        std::vector<std::string> copies(args);
        for (auto &arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (options.wrapper.empty())
            execv(argv[0], argv.data());
        else
            execvp(argv[0], argv.data());
        // Reached only when exec failed. _exit skips the exit handlers and buffered output
        // inherited from the parent.
        _exit(127);
    }
    // A write end left open here would keep the loop from ever seeing end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    size_t fed = 0;
    if (options.standard_input) {
        close(in_pipe[0]);
        // A blocking write could deadlock: the parent waiting for input to be read, the child
        // waiting for its output to be drained.
        fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
        if (options.standard_input->empty()) {
            close(in_pipe[1]);
            in_pipe[1] = -1;
        }
    }

    run_result result;
    bool out_open = true, err_open = true, stop_sent = false;
    if (options.output_reader_gone) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
        out_open = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    const auto stop_time = std::chrono::steady_clock::now() + options.stop_after;
    while (out_open || err_open) {
        // poll skips negative descriptors, so an end set to -1 drops out. The 50 ms bound keeps
        // the stop conditions and deadline checked while the run is silent.
        pollfd fds[3] = {
            {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
        poll(fds, 3, 50);
        if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR))) {
            const std::string &input = *options.standard_input;
            const ssize_t n = write(in_pipe[1], input.data() + fed, input.size() - fed);
            if (n > 0) fed += static_cast<size_t>(n);
            if (fed == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                close(in_pipe[1]);
                in_pipe[1] = -1;
            }
        }
        // A hung-up pipe can still hold data, so POLLHUP also leads to a read.
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP)))
            drain(out_pipe[0], result.out, out_open);
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP)))
            drain(err_pipe[0], result.err, err_open);
        // Searches all output so far, so text split between two reads is still found.
        const bool output_seen = !options.stop_when_output_has.empty() &&
                                 result.out.find(options.stop_when_output_has) != std::string::npos;
        const bool time_up =
            options.stop_after.count() > 0 && std::chrono::steady_clock::now() > stop_time;
        if (out_open && !options.close_output_when_has.empty() &&
            result.out.find(options.close_output_when_has) != std::string::npos) {
            close(out_pipe[0]);
            out_pipe[0] = -1;
            out_open = false;
        }
        const bool asked = options.stop_when && options.stop_when(result.out);
        // Signals once, then keeps draining what the run prints while it shuts down.
        if (!stop_sent && (output_seen || time_up || asked)) {
            kill(pid, options.stop_signal);
            stop_sent = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.term_signal = WTERMSIG(wstatus);
    // Masked only now, when no closing line can be cut between reads; the stop conditions saw the
    // real times.
    result.out = with_times_masked(result.out);
    result.err = with_times_masked(result.err);
    return result;
}
