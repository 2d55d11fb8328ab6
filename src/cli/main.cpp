// ferrule: drives a PlayStation's resident monitor through an FTDI USB adapter.
//
// main reads: the whole command line is read and checked into a job before the adapter
// is opened, the job is run, and how it ended becomes the exit status.
#include "cli/cli_options.h"
#include "cli/make_job.h"
#include "cli/standard_streams.h"
#include "cli/usage.h"
#include "common/reporter.h"
#include "link/ftdi_adapter.h"
#include "run/run_job.h"

namespace ferrule {

namespace {

// Once the line is read: standard output for the messages or for the data alone, and
// --quiet. What was said so far (the banner first) is released by the run, once the
// records it keeps are in place.
void speak_as_asked(const job_speech &speech) {
    set_report_sink(stdio_sink(speech.data_on_stdout ? standard_output_use::data
                                                     : standard_output_use::messages));
    set_report_quiet(speech.quiet);
}

outcome run_command_line(int argc, char **argv) {
    // "--help" and "--version" are answered at once: asking what ferrule is or how to
    // call it must work with no adapter plugged in.
    const info_request asked = find_info_request(argc, argv);
    if (asked != info_request::none) release_reports();
    switch (asked) {
    case info_request::help:
        print_help();
        return DONE;
    case info_request::version:
        return DONE;
    case info_request::list:
        return list_plugged_adapters(make_ftdi_adapter);
    case info_request::none:
        break;
    }
    job work = make_job(argc, argv);
    speak_as_asked(work.speech);
    return run_job(work, make_ftdi_adapter);
}

} // namespace

} // namespace ferrule

int main(int argc, char **argv) {
    ferrule::take_closed_standard_descriptors();
    // Held until the line is read, which says where and whether it is shown.
    ferrule::hold_reports();
    ferrule::report(ferrule::report_level::banner, "ferrule %s\n", FERRULE_VERSION);
    const ferrule::outcome result = ferrule::run_command_line(argc, argv);
    ferrule::release_reports(); // a no-op once the run has released them
    ferrule::report_flush();
    return ferrule::exit_status(result);
}
