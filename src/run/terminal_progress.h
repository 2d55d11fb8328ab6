#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/reporter.h"
#include "link/progress.h"

namespace ferrule {

// The progress line for a terminal: the plain line's count, then how far the
// operation has got, how fast it goes and how long is left, one line per operation
// (a VRAM capture's lines together), cut to the terminal's width. Into a pipe or a
// file (`plain`) ferrule keeps the plain lines, which scripts and logs rely on, and ends
// each operation with a line of its own saying how many bytes moved in what time.
struct terminal_progress {
    bool plain = false;     // not a terminal: the plain lines and the closing line
    int fd = STDOUT_FILENO; // the terminal, asked its width before each line
    std::chrono::steady_clock::time_point started;
    uint32_t total = 0;            // bytes of the task under way
    uint32_t done = 0;             // of them, in the phases already through
    uint32_t phase = 0;            // bytes of the phase under way
    bool grouped = false;          // the task spans several phases
    const char *purpose = nullptr; // of the phase under way, for its last line
    size_t shown = 0;              // width of the line on screen, which the next one must cover
    bool open = false;             // a line is on screen with no line break after it
    report_sink passed_to;         // where reports go once the line is seen to
};

// A display that reports `state`'s line as progress, plain as `state` is set. `state`
// outlives it.
progress_display terminal_progress_display(terminal_progress &state);

// While it lives, whatever is reported after `state`'s progress line starts on a line
// of its own (with `plain`, the console's text: ferrule's own messages keep the breaks
// they have always had); when it goes, an open line is ended: after success, failure or a stop
// signal alike, so that the shell's prompt comes on a line of its own. Null: does
// nothing (not a terminal).
class progress_line_guard {
  public:
    explicit progress_line_guard(terminal_progress *state);
    ~progress_line_guard();
    progress_line_guard(const progress_line_guard &) = delete;
    progress_line_guard &operator=(const progress_line_guard &) = delete;

  private:
    terminal_progress *state_;
};

// The line for `remaining` of `total` bytes after `seconds`, without its carriage
// return: "[Purpose: ]N bytes remaining...  P%  RATE  T left". Before any byte is
// acknowledged there is no rate to tell, and the rate and time show as dashes.
std::string progress_line(const char *purpose, uint32_t remaining, uint32_t total, double seconds);

// What ends an operation's plain lines: "N bytes moved in S.SS s".
std::string closing_line(uint32_t total, double seconds);

// `line` cut to `columns` characters, so that it never wraps onto a second line,
// which the next one could not overwrite; 0 columns (width unknown): as it is.
std::string cut_to_width(std::string_view line, size_t columns);

} // namespace ferrule
