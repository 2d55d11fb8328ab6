#include "run/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

// The console's text, a line at a time; a "\r" before the line break is left out.
void log_console_text(run_log &log, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            if (!log.text.empty() && log.text.back() == '\r') log.text.pop_back();
            write_line(log, "console", log.text);
            log.text.clear();
            continue;
        }
        log.text += c;
        if (log.text.size() == LONGEST_LOG_LINE) {
            write_line(log, "console", log.text);
            log.text.clear();
        }
    }
}

bool log_write(void *context, report_level level, std::string_view text) {
    auto &log = *static_cast<run_log *>(context);
    if (level == report_level::console_text) log_console_text(log, text);
    if (level == report_level::pcdrv_event) write_line(log, "pcdrv", text);
    if (level == report_level::run_event) {
        // An outcome comes after what the console said before it, an unfinished line too
        // (which a file request in the middle of a line leaves whole).
        if (!log.text.empty()) write_line(log, "console", log.text);
        log.text.clear();
        write_line(log, "outcome", text);
    }
    return log.passed.write(log.passed.context, level, text);
}

bool log_flush(void *context) {
    auto &log = *static_cast<run_log *>(context);
    return log.passed.flush(log.passed.context);
}

} // namespace

run_log::~run_log() {
    end_run_log(*this);
}

bool start_run_log(run_log &log, const char *path, file_error &error) {
    log.fd = open_for_append(path, error);
    if (log.fd < 0) return false;
    log.start = std::chrono::steady_clock::now();
    log.passed = set_report_sink({log_write, log_flush, &log});
    return true;
}

void end_run_log(run_log &log) {
    if (log.fd < 0) return;
    if (!log.text.empty()) write_line(log, "console", log.text);
    log.text.clear();
    set_report_sink(log.passed);
    close(log.fd);
    log.fd = -1;
}

} // namespace ferrule
