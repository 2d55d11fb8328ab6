#include "run/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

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

// One whole line, in one write so that a reader of the file never sees half of it.
void write_line(run_log &log, const char *kind, std::string_view text) {
    if (log.failed || log.fd < 0) return;
    std::string line = stamp(log) + kind + " ";
    line += text;
    if (line.back() != '\n') line += '\n';
    if (write_all(log.fd, line.data(), line.size())) return;
    log.failed = true;
    const std::string warning =
        std::string("ferrule: --log: writing failed, no more is logged: ") + strerror(errno) + "\n";
    log.passed.write(log.passed.context, report_level::warning, warning);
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

} // namespace

run_log::~run_log() {
    end_run_log(*this);
}

bool start_run_log(run_log &log, const char *path, const std::string &command_line,
                   file_error &error) {
    log.fd = open_for_append(path, error);
    if (log.fd < 0) return false;
    log.start = std::chrono::steady_clock::now();
    log.passed = set_report_sink({log_write, log_flush, &log});
    write_header(log, command_line);
    return true;
}

void end_run_log(run_log &log) {
    if (log.fd < 0) return;
    if (!log.text.empty()) write_console_line(log);
    set_report_sink(log.passed);
    close(log.fd);
    log.fd = -1;
}

} // namespace ferrule
