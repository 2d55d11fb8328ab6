#include "cli/make_job.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/output_checks.h"
#include "cli/usage.h"
#include "common/printable.h"
#include "common/reporter.h"
#include "console/pcdrv_server.h"

namespace ferrule {

namespace {

job stopped(job &work, outcome why) {
    work.kind = job_kind::stop;
    work.before = why;
    return std::move(work);
}

// The operation's own request, its input part left for the run to bind.
request request_of(const cli_options &options) {
    const output_file out{options.file_path, options.output_to_stdout};
    switch (options.mode) {
    case operation::none:
        break;
    case operation::upload:
        return upload_request{.address = options.address, .data = {}, .verify = options.verify};
    case operation::download:
        return download_request{options.address, static_cast<uint32_t>(options.size), out};
    case operation::execute:
        return execute_request{
            .header = nullptr, .image = {}, .path = options.file_path, .verify = options.verify};
    case operation::flash:
        return flash_request{.address = options.address, .image = {}, .verify = options.verify};
    case operation::vram:
        return vram_request{.rect = options.rect,
                            .out = out,
                            .depth = options.depth,
                            .through_clut = options.clut_given,
                            .clut = options.clut};
    case operation::peek:
        return options.peek;
    case operation::poke:
        return poke_request{.writes = options.pokes, .verify = options.verify};
    }
    return {};
}

link_settings link_of(const cli_options &options) {
    link_settings link;
    link.timeout_ms = options.timeout_ms;
    link.writes = options.writes;
    link.streamed = options.fast;
    // --latency stays the timer's own knob; --fast alone takes its own.
    link.latency_ms = options.latency_ms != 0 ? options.latency_ms
                      : options.fast          ? FAST_LATENCY_MS
                                              : 0;
    return link;
}

// The --until and --fail-on patterns, compiled for the session. They compiled when the
// line was read, so only memory can fail them now (reported).
bool compile_patterns(const cli_options &options, line_patterns &patterns) {
    std::string error;
    for (const pattern_text &pattern : options.text_patterns) {
        if (add_line_pattern(patterns, pattern.use, pattern.source, error)) continue;
        report(report_level::failure, "Unable to watch for '%s': %s\n",
               printable(pattern.source).c_str(), error.c_str());
        return false;
    }
    return true;
}

// What the line says besides the operation: link, session, watch, deadline, adapter.
bool take_settings(const cli_options &options, job &work) {
    work.adapter = options.adapter;
    work.link = link_of(options);
    work.session.attach = options.console;
    work.session.judged = options.judged;
    work.session.grace_ms = options.grace_ms;
    work.session.tap = options.tap;
    work.rebuilds.settle_ms = options.settle_ms;
    work.deadline = {options.max_time_us, options.max_time};
    work.reset = {options.reset, options.reset_wait_ms};
    work.op = options.mode;
    work.what = request_of(options);
    work.input_named = {options.file_path, options.input_from_stdin,
                        options.mode == operation::execute, options.exe_output != nullptr,
                        options.mode == operation::flash};
    work.exe_output = {options.exe_output, options.output_to_stdout};
    return compile_patterns(options, work.session.patterns);
}

// Whether a line that cannot run as asked still enters the console: when "-c" was read
// and a person is there to see why. A line that asks for a verdict is ended at once
// instead, as a session that runs nothing would only wait out its --max-time.
bool attaches_anyway(const cli_options &options) {
    return options.console && !options.judged;
}

// A refused line still enters the console when it attaches anyway, unless "--exe" asked
// for a run that leaves the console alone, standard output was to carry data or a watch
// was asked for, and never through another adapter than the one the user named, nor
// unwatched, unbounded or unrecorded.
bool refusal_stops(const cli_options &options, line_verdict verdict) {
    const bool refused = verdict == line_verdict::refused || verdict == line_verdict::no_command ||
                         verdict == line_verdict::misnamed;
    return options.adapter_refused || options.unattended_refused ||
           (refused && (!attaches_anyway(options) || options.exe_output != nullptr ||
                        options.output_to_stdout || options.watch));
}

bool serve_directory(const cli_options &options, job &work) {
    if (options.pcdrv_path == nullptr && !options.console) return true;
    work.session.directory.reset(pcdrv_open_directory(options.pcdrv_path));
    if (work.session.directory.get() >= 0) return true;
    report(report_level::failure, "Unable to serve files from '%s': %s\n",
           printable(options.pcdrv_path != nullptr ? options.pcdrv_path : ".").c_str(),
           strerror(errno));
    return false;
}

// The input of a line that runs, loaded; one that cannot be used leaves a line with -c
// attached, watching for a rebuild that can be when --watch asks.
job with_input(const cli_options &options, job &work) {
    work.kind = job_kind::run;
    if (!operation_reads_file(options.mode)) return std::move(work);
    const outcome loaded = load_input(work.input_named, work.input);
    if (succeeded(loaded)) {
        if (options.exe_output != nullptr) work.kind = job_kind::write_exe;
        return std::move(work);
    }
    if (attaches_anyway(options)) {
        work.kind = job_kind::attach;
        work.before = loaded;
        return std::move(work);
    }
    work.rebuilds.watched = false;
    // A file that is not there is a slip on the line; one that cannot be used says why
    // itself, and the usage text would only bury that.
    if (loaded.kind == outcome_kind::refused) print_usage();
    return stopped(work, loaded);
}

} // namespace

job make_job(int argc, char **argv) {
    cli_options options;
    job work;
    work.command_line = quoted_command_line(argc, argv);
    const line_verdict verdict = check_command_line(argc, argv, options);
    work.speech = {options.output_to_stdout, options.quiet};
    // Recorded even when the line is refused: a CI job's log and report say why.
    work.session.log_path = options.log_path;
    work.records = {options.junit_path,
                    options.file_path != nullptr ? options.file_path : "ferrule"};
    // Before anything is written: a record must not be one of the run's files.
    if (verdict == line_verdict::run && !succeeded(check_records(options))) {
        work.session.log_path = nullptr;
        work.records.junit_path = nullptr;
        return stopped(work, REFUSED);
    }
    if (refusal_stops(options, verdict)) {
        if (verdict == line_verdict::refused) print_usage();
        return stopped(work, REFUSED);
    }
    if (!serve_directory(options, work)) return stopped(work, REFUSED);
    if (!take_settings(options, work)) return stopped(work, NO_MEMORY);
    if (verdict != line_verdict::run) {
        work.kind = job_kind::attach;
        work.before = verdict == line_verdict::attach_only ? DONE : REFUSED;
        return work;
    }
    // Before the input is read: an output that is the input must not cost it, and one
    // that cannot be written must not cost a transfer.
    const outcome outputs = check_outputs(options);
    if (!succeeded(outputs)) {
        if (!attaches_anyway(options)) return stopped(work, outputs);
        work.kind = job_kind::attach;
        work.before = outputs;
        return work;
    }
    work.rebuilds.watched = options.watch;
    return with_input(options, work);
}

} // namespace ferrule
