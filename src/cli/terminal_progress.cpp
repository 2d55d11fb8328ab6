#include "cli/terminal_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "common/reporter.h"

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

terminal_progress &state_of(const progress_display &display) {
    return *static_cast<terminal_progress *>(display.context);
}

// Overwrites what is on the line, blanking whatever a longer line before left.
void show(terminal_progress &state, const std::string &line) {
    const size_t padding = state.shown > line.size() ? state.shown - line.size() : 0;
    report(report_level::progress, "%s%*s\r", line.c_str(), static_cast<int>(padding), "");
    state.shown = line.size();
}

void begin(const progress_display &display, uint32_t total) {
    terminal_progress &state = state_of(display);
    state.started = std::chrono::steady_clock::now();
    state.total = total;
}

void block(const progress_display &display, uint32_t remaining) {
    terminal_progress &state = state_of(display);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.started;
    show(state, progress_line(display.purpose, remaining, state.total, elapsed.count()));
}

// A finished transfer leaves a clean line for whatever is printed next.
void end(const progress_display &display) {
    terminal_progress &state = state_of(display);
    show(state, "");
}

} // namespace

progress_display terminal_progress_display(terminal_progress &state) {
    progress_display display{begin, block, end};
    display.context = &state;
    return display;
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
    constexpr double LONGEST_SECONDS = 1e12;
    const auto left = static_cast<uint64_t>(std::ceil(std::min(remaining / rate, LONGEST_SECONDS)));
    return line + "  " + rate_text(rate) + "  " + time_text(left) + " left";
}

} // namespace ferrule
