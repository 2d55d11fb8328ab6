#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/console_dir.h"

struct run_options {
    std::chrono::milliseconds timeout{20000};
    // Stop the run (with `stop_signal`) once standard output holds this text.
    std::string stop_when_output_has;
    int stop_signal = 15;
    // Close the reading end of standard output once it holds this text, as
    // "ferrule -c | head" does when head has read enough.
    std::string close_output_when_has;
    // Stop the run (with `stop_signal`) once this much time has passed; 0: never.
    // Unlike `timeout`, which kills, this ends a console session the way a user does.
    std::chrono::milliseconds stop_after{0};
    // Stop the run (with `stop_signal`) once this says so: asked each time the run's
    // output is polled (every 50 ms at most), with what it printed so far.
    std::function<bool(const std::string &out)> stop_when;
    std::string working_directory;
    // Largest file the run may write, in bytes (negative: no limit); a write past
    // it fails with EFBIG as on a full disk.
    long file_size_limit = -1;
    // Largest address space the run may take, in bytes (negative: no limit): memory past
    // it fails to allocate as on a machine that has no more.
    long memory_limit = -1;
    // With a file size limit: keep SIGXFSZ's default action, so that a write past the
    // limit kills the run as it would outside the tests (no core file is written).
    bool file_size_signal = false;
    // Run under vconsole-usb-run instead: the real libftdi1 and libusb drive an emulated
    // FT232R (in a build that has vconsole-usb-run; otherwise the run exits 127).
    bool through_usb = false;
    // Standard output a pseudo-terminal (in raw mode, so that its bytes arrive as
    // written) instead of a pipe; standard error stays a pipe.
    bool terminal_output = false;
    // With terminal_output: the width the terminal reports, in columns; 0 leaves it
    // unknown, as a pseudo-terminal starts.
    unsigned short terminal_columns = 0;
    // Standard error into standard output's pipe, as "2>&1" puts it: `out` then holds
    // both in the order they were written, and `err` stays empty.
    bool error_into_output = false;
    // Standard output a pipe whose reader has gone before the run begins.
    bool output_reader_gone = false;
    // Standard input or output not open at all, as "<&-" and ">&-" leave them.
    bool no_standard_input = false;
    bool no_standard_output = false;
    // Standard input: these bytes through a pipe, closed after them; or this descriptor,
    // which the caller keeps (a terminal, a directory, a socket); else /dev/null.
    std::optional<std::string> standard_input;
    int standard_input_fd = -1;
    // A command the binary runs under (e.g. valgrind and its options), found on PATH.
    std::vector<std::string> wrapper;
    // A directory holding copies of the binary and the stand-in (copy_runnables), run in
    // place of the build tree's: for another user, who may not reach the build tree.
    std::string runnables;
    // Variables set for the run, "NAME=value". FERRULE_ADAPTER is unset unless given here,
    // so that the tests do not depend on the environment they run in.
    std::vector<std::string> environment;
};

// What a run printed, its closing lines' times ("N bytes moved in 0.42 s") read as
// "N bytes moved in T s": only a line of that exact form is changed.
struct run_result {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or -1 when killed by a signal
    int term_signal = 0; // the signal that ended it, if any
    bool timed_out = false;
};

// Runs the shipped ferrule binary with the virtual console preloaded in place of libftdi1,
// or behind the emulated adapter (through_usb).
run_result run_ferrule(const std::vector<std::string> &args, const console_dir &console,
                       const run_options &options = {});

// `text` with each closing line's time as T, as run_result holds it.
std::string with_times_masked(const std::string &text);

// Copies the binary and the stand-in into `directory`, for run_options::runnables,
// readable and runnable by anyone. Returns false when a copy failed.
bool copy_runnables(const std::string &directory);

// The banner every run prints first.
std::string banner();
