#include "run/run_log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/stop_signals.h"

#include "common/printable.h"
#include "common/wall_clock.h"
#include "files/append_file.h"
#include "files/file_io.h"

namespace ferrule {

namespace {

// "12.345 " for the time since the log started.
std::string stamp(const run_log &log) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - log.start);
    char text[32];
    snprintf(text, sizeof text, "%lld.%03lld ", static_cast<long long>(since.count() / 1000),
             static_cast<long long>(since.count() % 1000));
    return text;
}

void warn(run_log &log, const std::string &warning) {
    log.passed.write(log.passed.context, report_level::warning, warning);
}

// Whether the log can take more now, or within `wait_ms`: a FIFO or a pipe whose reader
// stops reading must never stall the session or the stop signals.
bool log_ready(const run_log &log, int wait_ms) {
    pollfd ready{log.fd, POLLOUT, 0};
    return poll(&ready, 1, wait_ms) == 1 && (ready.revents & POLLOUT) != 0;
}

// What did not go through: the reader cannot take it, or writing failed. Said once, and
// the log is given up.
void give_up(run_log &log, const char *why) {
    log.failed = true;
    warn(log, std::string("ferrule: --log: ") + why + ", no more is logged\n");
}

// One whole line, in one write when it can be, so that a reader of the file never sees
// half of it. A record the reader has no room for now is dropped and counted; one it
// stops taking halfway gives the log up, as the rest would make no line of it.
void write_line(run_log &log, const char *kind, std::string_view text) {
    if (log.failed || log.fd < 0) return;
    std::string line = stamp(log) + kind + " ";
    line += text;
    if (line.back() != '\n') line += '\n';
    if (!log_ready(log, 0)) {
        if (log.dropped++ == 0)
            warn(log, "ferrule: --log: the log's reader is not keeping up; records are dropped\n");
        return;
    }
    // The messages' stream shares the file: what it holds goes first, whole.
    if (log.shares_messages) fflush(stdout);
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = write(log.fd, rest.data(), rest.size());
        if (written > 0) {
            rest.remove_prefix(static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN && log_ready(log, LOG_STALL_MS)) continue;
        give_up(log, written < 0 && errno != EAGAIN ? strerror(errno)
                                                    : "its reader stopped taking a record");
        return;
    }
}

void write_console_line(run_log &log) {
    write_line(log, "console", log_escaped(log.text));
    log.text.clear();
}

// The console's text, a line at a time; a "\r" before the line break is left out.
void log_console_text(run_log &log, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            if (!log.text.empty() && log.text.back() == '\r') log.text.pop_back();
            write_console_line(log);
            continue;
        }
        log.text += c;
        if (log.text.size() == LONGEST_LOG_LINE) write_console_line(log);
    }
}

// What ferrule said of a failure, a line of the record for each of its lines: the same
// words the user saw, without the blank lines around them.
void log_said(run_log &log, const char *kind, std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) write_line(log, kind, log_escaped(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

const char *record_kind(report_level level) {
    switch (level) {
    case report_level::error:
        return "error";
    case report_level::warning:
        return "warning";
    case report_level::failure:
        return "failure";
    case report_level::pcdrv_event:
        return "pcdrv";
    case report_level::run_event:
        return "outcome";
    case report_level::run_fact:
        return "run";
    case report_level::tap_test:
        return "tap";
    default:
        return nullptr;
    }
}

bool log_write(void *context, report_level level, std::string_view text) {
    auto &log = *static_cast<run_log *>(context);
    if (level == report_level::console_text) {
        log_console_text(log, text);
    } else if (const char *kind = record_kind(level)) {
        // A record comes after what the console said before it, an unfinished line too
        // (which a file request in the middle of a line leaves whole).
        if (level != report_level::pcdrv_event && !log.text.empty()) write_console_line(log);
        if (level == report_level::pcdrv_event || level == report_level::run_event)
            write_line(log, kind, text);
        else
            log_said(log, kind, text);
    }
    return log.passed.write(log.passed.context, level, text);
}

// A log that already holds a run gets the separator first. Only a file can say so: a
// FIFO or a terminal holds nothing to tell apart.
void write_header(run_log &log, const std::string &command_line) {
    struct stat info {};
    if (fstat(log.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const std::string separator = std::string(RUN_SEPARATOR) + "\n";
        if (!write_all(log.fd, separator.data(), separator.size())) log.failed = true;
    }
    write_line(log, "run",
               local_time_iso8601() + " ferrule " + FERRULE_VERSION + ": " + command_line);
}

bool log_flush(void *context) {
    auto &log = *static_cast<run_log *>(context);
    return log.passed.flush(log.passed.context);
}

// "/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N": the descriptor they name,
// or -1. Such a name is written as the descriptor it is (a pipe has no name to open).
int named_descriptor(const char *path) {
    if (strcmp(path, "/dev/stdout") == 0) return STDOUT_FILENO;
    if (strcmp(path, "/dev/stderr") == 0) return STDERR_FILENO;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = strlen(prefix);
        if (strncmp(path, prefix, length) != 0) continue;
        char *end = nullptr;
        errno = 0;
        const long fd = strtol(path + length, &end, 10);
        if (end == path + length || *end != '\0' || errno != 0 || fd < 0 || fd > INT_MAX) return -1;
        return static_cast<int>(fd);
    }
    return -1;
}

// Opens the log: a named descriptor as a copy of it, appending, or else the file.
int open_log(const char *path, file_error &error) {
    const int named = named_descriptor(path);
    if (named < 0) return open_for_append(path, error);
    const int fd = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        error = errno_error();
        return -1;
    }
    // A regular file is appended to, never written over from where the stream stands.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
    return fd;
}

bool same_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

run_log::~run_log() {
    end_run_log(*this);
}

bool start_run_log(run_log &log, const char *path, const std::string &command_line,
                   file_error &error) {
    log.fd = open_log(path, error);
    if (log.fd < 0) return false;
    log.shares_messages = same_file(log.fd, STDOUT_FILENO) || same_file(log.fd, STDERR_FILENO);
    log.start = std::chrono::steady_clock::now();
    log.passed = set_report_sink({log_write, log_flush, &log});
    if (log.shares_messages)
        warn(log, "ferrule: --log: the log goes where the messages go; its records are lines of "
                  "their own\n");
    write_header(log, command_line);
    keep_last_record(log.fd, "outcome exit status 124: timed out (--max-time), ended at once");
    return true;
}

void end_run_log(run_log &log) {
    if (log.fd < 0) return;
    if (!log.text.empty()) write_console_line(log);
    keep_last_record(-1, nullptr);
    set_report_sink(log.passed);
    if (log.dropped > 0)
        warn(log, "ferrule: --log: " + std::to_string(log.dropped) +
                      " records were dropped: the log's reader did not keep up\n");
    close(log.fd);
    log.fd = -1;
}

} // namespace ferrule
