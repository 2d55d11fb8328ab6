#pragma once
#include <chrono>
#include <string>

#include "common/reporter.h"
#include "common/tuning.h"
#include "files/file_error.h"

namespace ferrule {

// --log: a record of the run appended to a file, one line at a time, each written as soon
// as it is whole. Each line begins with the seconds since the log was started and what it
// is: "12.345 console TEXT", "12.400 pcdrv REQUEST", "13.000 outcome WHAT: HOW". What
// the terminal shows is unchanged: the log's sink passes every report on to the sink it
// replaced.
struct run_log {
    int fd = -1;
    std::chrono::steady_clock::time_point start;
    std::string text;    // the console's line not yet ended
    report_sink passed;  // where reports go besides the log
    bool failed = false; // a write failed: said once, and the log is given up

    run_log() = default;
    run_log(const run_log &) = delete;
    run_log &operator=(const run_log &) = delete;
    // Ends the log as end_run_log does, if that has not been done.
    ~run_log();
};

// Opens `path` for appending (append_file.h) and puts the log's sink in place.
bool start_run_log(run_log &log, const char *path, file_error &error);

// Writes the console's unfinished line, if any, then closes the file and puts back the
// sink the log replaced.
void end_run_log(run_log &log);

} // namespace ferrule
