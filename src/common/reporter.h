#pragma once
#include <string_view>

namespace ferrule {

// Everything ferrule says goes through here: the level says what a text is, the sink
// where it goes. The shipped sink keeps each level on the stream it has always had,
// and flushes standard output before anything goes to standard error, so that a pipe
// or a file that gets both keeps the order in which things happened.
enum class report_level {
    error,        // standard error: the adapter failed or was lost
    warning,      // standard error: "ferrule: ..." notices that let the run go on
    failure,      // standard output: what failed, where ferrule has always said it
    banner,       // standard output: the line every run begins with
    note,         // standard output: what the run does
    progress,     // standard output: the transfer line, which ends in "\r"; shown at once
    data,         // standard output: what was asked for (--list, --help)
    console_text, // standard output: the console's own bytes
    pcdrv_event,  // nowhere on a terminal: one line per file request the console made,
                  // for a sink that keeps a record
    run_event,    // nowhere on a terminal: one line per outcome (an operation, the
                  // console session, the exit status), for a sink that keeps a record
    run_fact,     // nowhere on a terminal: what the run was about (the adapter it took),
                  // for a sink that keeps a record
    tap_test,     // nowhere on a terminal: a TAP test line or bail out of the console's
                  // text (--tap), for a sink that keeps a record
};

// Whether `level` is meant only for a sink that keeps a record (--log).
inline bool record_only(report_level level) {
    return level == report_level::pcdrv_event || level == report_level::run_event ||
           level == report_level::run_fact || level == report_level::tap_test;
}

// Where reports go. `write` returns false when the text could not be written (the
// reader went away); `flush` pushes out what is held and returns false when it fails.
struct report_sink {
    bool (*write)(void *context, report_level level, std::string_view text) = nullptr;
    bool (*flush)(void *context) = nullptr;
    void *context = nullptr;
};

// What standard output carries.
enum class standard_output_use {
    messages, // the levels above that go there
    data,     // a download, an image or a PS-EXE ("-f -"): every message goes to standard error
};

// Standard output and standard error, as above.
report_sink stdio_sink(standard_output_use use = standard_output_use::messages);
// Drops everything: benchmarks and fuzz targets that only look at results.
report_sink null_sink();

// Puts `sink` in place and returns the one it replaces.
report_sink set_report_sink(const report_sink &sink);

// "--quiet": the banner, notes and progress are dropped, whatever the sink; errors,
// warnings, failures, what was asked for and the console's text still go to it.
void set_report_quiet(bool quiet);

// Keeps what is reported, in order, until release_reports() hands it to the sink then
// in place, through the quiet setting then in force: so that the banner, said before
// the command line is read, goes where and as the command line says.
void hold_reports();
void release_reports();

// A printf-style message.
void report(report_level level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// `text` and a line break, as puts writes it.
void report_line(report_level level, std::string_view text);
// `text` as it is; false when the sink could not take it.
bool report_text(report_level level, std::string_view text);
// False when what is held could not be written out.
bool report_flush();
// For a signal handler about to end the process: `text` straight to standard error, past
// every sink and buffer, as only async-signal-safe calls may be made there.
void report_last_words(std::string_view text);

} // namespace ferrule
