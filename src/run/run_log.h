#pragma once
#include <chrono>
#include <string>

#include "common/reporter.h"
#include "common/tuning.h"
#include "files/file_error.h"

namespace ferrule {

// --log: a record of the run appended to a file, one line at a time, each written as soon
// as it is whole. Each line begins with the seconds since the log was started and what it
// is: "0.000 run DATE ferrule VERSION: COMMAND LINE", "0.010 run adapter SERIAL",
// "12.345 console TEXT", "12.400 pcdrv REQUEST", "12.500 failure WHAT WAS SAID",
// "13.000 outcome WHAT: HOW". A run appended after another begins with a line of its own,
// RUN_SEPARATOR. The console's text and what ferrule said are escaped (log_escaped), so
// that each record is one line. What the terminal shows is unchanged: the log's sink
// passes every report on to the sink it replaced.
struct run_log {
    int fd = -1;
    std::chrono::steady_clock::time_point start;
    std::string text;             // the console's line not yet ended
    report_sink passed;           // where reports go besides the log
    bool failed = false;          // a write failed: said once, and the log is given up
    size_t dropped = 0;           // records the reader had no room for
    bool shares_messages = false; // the log is the file standard output or error is

    run_log() = default;
    run_log(const run_log &) = delete;
    run_log &operator=(const run_log &) = delete;
    // Ends the log as end_run_log does, if that has not been done.
    ~run_log();
};

// The line between two runs appended to one log.
constexpr const char *RUN_SEPARATOR = "----";

// Opens `path` for appending (append_file.h), writes the run's header (the date and time,
// the version, `command_line` as quoted_command_line gives it) and puts the log's sink in
// place.
bool start_run_log(run_log &log, const char *path, const std::string &command_line,
                   file_error &error);

// Writes the console's unfinished line, if any, then closes the file and puts back the
// sink the log replaced.
void end_run_log(run_log &log);

} // namespace ferrule
