#include "common/reporter.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ferrule {

namespace {

bool goes_to_stderr(report_level level) {
    return level == report_level::error || level == report_level::warning;
}

bool shown_at_once(report_level level) {
    return level != report_level::console_text && level != report_level::data;
}

bool stdio_write(void *, report_level level, std::string_view text) {
    if (record_only(level)) return true;
    if (goes_to_stderr(level)) {
        // What standard output holds happened first.
        fflush(stdout);
        return fwrite(text.data(), 1, text.size(), stderr) == text.size();
    }
    const bool written = fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // What ferrule says of the run reaches a pipe when it is said, not at the next
    // transfer: a reader waits through the reset with "Resetting the PS1..." before it.
    // The console's text is flushed by the session when the console pauses.
    if (shown_at_once(level)) fflush(stdout);
    return written;
}

// Standard output holds the data alone: every message goes beside it, in order.
bool stderr_write(void *, report_level level, std::string_view text) {
    if (record_only(level)) return true;
    return fwrite(text.data(), 1, text.size(), stderr) == text.size();
}

bool stdio_flush(void *) {
    return fflush(stdout) == 0;
}

bool null_write(void *, report_level, std::string_view) {
    return true;
}

bool null_flush(void *) {
    return true;
}

report_sink current = stdio_sink();
bool quiet_on = false;
bool holding = false;
std::vector<std::pair<report_level, std::string>> held;

// What --quiet leaves out: what the run does, not what went wrong or was asked for.
bool dropped(report_level level) {
    return quiet_on && (level == report_level::banner || level == report_level::note ||
                        level == report_level::progress);
}

} // namespace

report_sink stdio_sink(standard_output_use use) {
    if (use == standard_output_use::data) return {stderr_write, stdio_flush, nullptr};
    return {stdio_write, stdio_flush, nullptr};
}

report_sink null_sink() {
    return {null_write, null_flush, nullptr};
}

report_sink set_report_sink(const report_sink &sink) {
    const report_sink before = current;
    current = sink;
    return before;
}

void set_report_quiet(bool quiet) {
    quiet_on = quiet;
}

void hold_reports() {
    holding = true;
}

void release_reports() {
    holding = false;
    for (const auto &[level, text] : held)
        report_text(level, text);
    held.clear();
    held.shrink_to_fit();
}

void report(report_level level, const char *format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    // clang-tidy 14 carries va_list state from one file to the next when it checks
    // several in one run, and then takes this started list for an uninitialised one.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return;
    if (static_cast<size_t>(length) < sizeof small) {
        report_text(level, std::string_view(small, static_cast<size_t>(length)));
        return;
    }
    // Longer than most: formatted again into room of its size.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.pop_back();
    report_text(level, text);
}

void report_line(report_level level, std::string_view text) {
    std::string line(text);
    line += '\n';
    report_text(level, line);
}

bool report_text(report_level level, std::string_view text) {
    if (holding) {
        held.emplace_back(level, text);
        return true;
    }
    if (dropped(level)) return true;
    return current.write(current.context, level, text);
}

bool report_flush() {
    return holding || current.flush(current.context);
}

void report_last_words(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace ferrule
