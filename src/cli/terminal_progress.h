#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "link/progress.h"

namespace ferrule {

// The progress line for a terminal: the plain line's count, then how far the
// transfer has got, how fast it goes and how long is left. Into a pipe or a file
// ferrule keeps the plain line, which scripts and logs rely on.
struct terminal_progress {
    std::chrono::steady_clock::time_point started;
    uint32_t total = 0;
    size_t shown = 0; // width of the line on screen, which the next one must cover
};

// A display that reports `state`'s line as progress. `state` outlives it.
progress_display terminal_progress_display(terminal_progress &state);

// The line for `remaining` of `total` bytes after `seconds`, without its carriage
// return: "[Purpose: ]N bytes remaining...  P%  RATE  T left". Before any byte is
// acknowledged there is no rate to tell, and the rate and time show as dashes.
std::string progress_line(const char *purpose, uint32_t remaining, uint32_t total, double seconds);

} // namespace ferrule
