#pragma once
#include <cstdint>
#include <string>

#include "common/outcome.h"
#include "console/line_patterns.h"
#include "files/file_descriptor.h"
#include "files/output_file.h"
#include "link/link_context.h"
#include "ops/operation.h"
#include "run/adapter_spec.h"
#include "run/reset_and_run.h"
#include "run/run_input.h"

namespace ferrule {

// What a run does, as a whole.
enum class job_kind {
    stop,      // nothing more: the run ends with `job::before` (a refused line, a bad input)
    write_exe, // "--exe": write the PS-EXE that -e would run, without the adapter
    attach,    // open the adapter and stay attached, running nothing first
    run,       // open the adapter, run the reset and the operation, then attach, watch or close
};

// How ferrule speaks during the run.
struct job_speech {
    bool data_on_stdout = false; // standard output carries the -d, -v or --exe data alone
    bool quiet = false;          // --quiet
};

// The console session after the operation (-c), and what it is watched and kept by.
struct job_session {
    bool attach = false;
    // The directory the console's file requests are served from (-p, or the current one),
    // opened when the line was checked; -1 when no session or -p was asked for.
    file_descriptor directory;
    line_patterns patterns; // --until and --fail-on, compiled
    // The line asks for a verdict: a failed operation ends the run rather than attaching.
    bool judged = false;
    bool tap = false;               // --tap: the console's text read as TAP
    int grace_ms = 0;               // how long the console must be quiet after --until matched
    const char *log_path = nullptr; // --log
};

// The records of the run besides what the terminal shows.
struct job_records {
    const char *junit_path = nullptr; // --junit
    std::string case_name;            // the program (-f), for the report's test case
};

// --watch: the -f file run again each time it is rebuilt.
struct job_rebuilds {
    bool watched = false;
    int settle_ms = 0;
};

// --max-time: the whole run is bounded by it.
struct job_deadline {
    int64_t microseconds = 0;       // 0: no limit
    const char *as_given = nullptr; // for the message when it runs out
};

// Everything the run will do, made once from the command line and never patched: a
// rebuild under --watch makes a new input, not a new job.
struct job {
    job_kind kind = job_kind::stop;
    // What the run has come to before the adapter: the outcome a stop ends with, or what an
    // attach-only run carries (a refused line after -c).
    outcome before = DONE;
    job_speech speech;
    adapter_spec adapter; // --adapter; FERRULE_ADAPTER is asked when the run looks for one
    link_settings link;
    reset_step reset; // -r, and --reset-wait
    operation op = operation::none;
    // The operation's own request; its input part is bound to `input` when it runs.
    request what;
    input_spec input_named; // what `input` was loaded from, loaded again after a rebuild
    run_input input;        // the loaded or opened input of -u, -e and -w
    output_file exe_output; // --exe
    job_session session;
    job_rebuilds rebuilds;
    job_deadline deadline;
    std::string command_line; // quoted, for the record of the run
    job_records records;
};

} // namespace ferrule
