#include "run/terminal_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>

namespace ferrule {

namespace {

std::string format(const char *pattern, auto... values) {
    char text[64];
    snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Each unit up to where its rounded figure would read 1024.
std::string rate_text(double bytes_per_second) {
    constexpr double KIB = 1024.0;
    if (bytes_per_second < KIB - 0.5) return format("%.0f B/s", bytes_per_second);
    if (bytes_per_second < (KIB - 0.05) * KIB) return format("%.1f KiB/s", bytes_per_second / KIB);
    return format("%.2f MiB/s", bytes_per_second / (KIB * KIB));
}

// M:SS, or H:MM:SS from an hour on.
std::string time_text(uint64_t seconds) {
    const uint64_t hours = seconds / 3600;
    const uint64_t minutes = seconds / 60 % 60;
    const uint64_t rest = seconds % 60;
    if (hours == 0) return format("%" PRIu64 ":%02" PRIu64, minutes, rest);
    return format("%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, hours, minutes, rest);
}

// Asked afresh for each line, so that a resized window is followed; 0 when the
// terminal cannot tell.
size_t terminal_columns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

terminal_progress &state_of(const progress_display &display) {
    return *static_cast<terminal_progress *>(display.context);
}

// Overwrites what is on the line, blanking whatever a longer line before left.
void show(terminal_progress &state, const std::string &whole) {
    const size_t columns = terminal_columns(state.fd);
    const std::string line = cut_to_width(whole, columns);
    size_t cover = state.open ? state.shown : 0;
    if (columns != 0) cover = std::min(cover, columns);
    const size_t padding = cover > line.size() ? cover - line.size() : 0;
    report(report_level::progress, "%s%*s\r", line.c_str(), static_cast<int>(padding), "");
    state.shown = line.size();
}

void draw(terminal_progress &state, uint32_t remaining, const char *purpose) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.started;
    show(state, progress_line(purpose, remaining, state.total, elapsed.count()));
}

void start(terminal_progress &state, uint32_t total, bool grouped) {
    state.started = std::chrono::steady_clock::now();
    state.total = total;
    state.done = 0;
    state.grouped = grouped;
}

void task(const progress_display &display, uint32_t total) {
    start(state_of(display), total, true);
}

void begin(const progress_display &display, uint32_t total) {
    terminal_progress &state = state_of(display);
    if (!state.grouped) start(state, total, false);
    state.phase = total;
}

void block(const progress_display &display, uint32_t remaining, const char *purpose) {
    terminal_progress &state = state_of(display);
    state.purpose = purpose;
    if (state.plain) {
        report(report_level::progress, "%d bytes remaining...\r", static_cast<int>(remaining));
        return;
    }
    const uint64_t through = uint64_t{state.done} + state.phase - std::min(remaining, state.phase);
    draw(state, through < state.total ? static_cast<uint32_t>(state.total - through) : 0, purpose);
}

// The line stays, at its final figures, until something else is said or the run ends.
void end(const progress_display &display) {
    terminal_progress &state = state_of(display);
    state.done += state.phase;
    if (state.done < state.total) return; // more phases of the task to come
    state.grouped = false;
    if (!state.plain) {
        draw(state, 0, state.purpose);
        return;
    }
    // The plain lines end in a carriage return and say nothing when the last is through.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.started;
    report(report_level::progress, "\n%s\n", closing_line(state.total, elapsed.count()).c_str());
}

// What the reporter's sink gets while a guard lives. The line counts as open from what
// reaches the sink: only a line on screen needs ending.
bool write_after_line(void *context, report_level level, std::string_view text) {
    terminal_progress &state = *static_cast<terminal_progress *>(context);
    const report_sink &next = state.passed_to;
    if (level == report_level::progress) {
        if (!text.empty()) state.open = text.back() == '\r';
        return next.write(next.context, level, text);
    }
    if (state.plain && level != report_level::console_text) {
        // ferrule's own messages on standard output keep the line breaks they have always
        // had; what goes to standard error leaves the line open.
        if (!text.empty() && level != report_level::error && level != report_level::warning &&
            !record_only(level))
            state.open = false;
        return next.write(next.context, level, text);
    }
    if (state.open && level != report_level::pcdrv_event && !text.empty()) {
        state.open = false;
        // A message that begins with a line break (the "\nUSB error." ferrule has always
        // printed after a progress line) ends the line itself.
        if (text.front() != '\n' && !next.write(next.context, report_level::progress, "\n"))
            return false;
    }
    return next.write(next.context, level, text);
}

bool flush_after_line(void *context) {
    const report_sink &next = static_cast<terminal_progress *>(context)->passed_to;
    return next.flush(next.context);
}

} // namespace

progress_display terminal_progress_display(terminal_progress &state) {
    progress_display display{task, begin, block, end};
    display.context = &state;
    display.plain = state.plain;
    return display;
}

progress_line_guard::progress_line_guard(terminal_progress *state) : state_(state) {
    if (state_ == nullptr) return;
    state_->passed_to = set_report_sink({write_after_line, flush_after_line, state_});
}

progress_line_guard::~progress_line_guard() {
    if (state_ == nullptr) return;
    set_report_sink(state_->passed_to);
    if (state_->open) report_text(report_level::progress, "\n");
    state_->open = false;
}

std::string closing_line(uint32_t total, double seconds) {
    return format("%" PRIu32 " bytes moved in %.2f s", total, seconds);
}

std::string progress_line(const char *purpose, uint32_t remaining, uint32_t total, double seconds) {
    std::string line = purpose != nullptr ? std::string(purpose) + ": " : std::string();
    line += format("%" PRIu32 " bytes remaining...", remaining);
    if (total == 0 || remaining > total) return line;
    const uint32_t done = total - remaining;
    line += format(" %3" PRIu64 "%%", uint64_t{done} * 100 / total);
    if (done == 0 || seconds <= 0) return line + "  -- B/s  -:-- left";
    const double rate = done / seconds;
    // Bounded so that the conversion stays defined however slow the link.
    constexpr double LONGEST_TIME_LEFT = 1e12;
    const auto left =
        static_cast<uint64_t>(std::ceil(std::min(remaining / rate, LONGEST_TIME_LEFT)));
    return line + "  " + rate_text(rate) + "  " + time_text(left) + " left";
}

std::string cut_to_width(std::string_view line, size_t columns) {
    if (columns == 0 || line.size() <= columns) return std::string(line);
    return std::string(line.substr(0, columns));
}

} // namespace ferrule
