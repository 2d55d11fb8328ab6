#pragma once
#include <cstdint>
#include <vector>

#include "common/memory_map.h"
#include "common/tuning.h"
#include "console/line_patterns.h"
#include "link/link_context.h"
#include "ops/operation.h"
#include "run/adapter_spec.h"
#include "run/rebuild_rules.h"
#include "vram/vram_rect.h"

namespace ferrule {

struct option_entry;

// An option as it was read, for the warning that the run ignores it.
struct given_option {
    const option_entry *entry = nullptr;
    bool by_long_name = false; // written "--name" rather than "-x"
};

// The line as read. Its fields go largest first, so that the value packs without holes.
struct cli_options {
    // The option that chose the mode, for the warning when another replaces it.
    const option_entry *mode_entry = nullptr;
    const char *file_path = nullptr;
    const char *pcdrv_path = nullptr;
    const char *exe_output = nullptr; // --exe: where to write the PS-EXE -e would run
    adapter_spec adapter;             // --adapter, or FERRULE_ADAPTER once the line is checked
    // --until and --fail-on, in the order given: the console's text is watched for these.
    // Each compiled when it was read; the session compiles them again for itself, so that
    // the options stay a plain value.
    std::vector<pattern_text> text_patterns;
    int64_t max_time_us = 0;          // --max-time, in microseconds; 0: no limit
    const char *max_time = nullptr;   // as given, for the message when it runs out
    const char *log_path = nullptr;   // --log: the record of the run is appended there
    const char *junit_path = nullptr; // --junit: the run's JUnit XML report goes there
    // Every option read, in the order given.
    std::vector<given_option> given;
    // -a as typed: a symbol's name is looked up once the whole line is read.
    const char *address_text = nullptr;
    // --peek and --poke as typed, looked up and checked once the whole line is read, as
    // their values depend on --as and their names on --symbols or -f; then what they ask.
    const char *peek_text = nullptr;
    std::vector<const char *> poke_texts;
    const char *symbols_path = nullptr; // --symbols
    std::vector<poke_write> pokes;
    peek_request peek;

    operation mode = operation::none;
    int32_t reset_wait_ms = RESET_WAIT_MS; // --reset-wait: after a reset, before the next frame
    uint32_t address = DEFAULT_ADDRESS;
    int32_t size = 0; // from -s; replaced by the input file's length once it is loaded
    vram_rect rect;
    int32_t timeout_ms = DEFAULT_READ_TIMEOUT_MS; // how long the link may stay silent
    int32_t latency_ms = 0; // the adapter's latency timer to set after each open; 0: leave it
    block_writes writes = block_writes::pieces; // how the link sends a block
    int32_t settle_ms = DEFAULT_SETTLE_MS;      // --settle: how long a rebuild must rest
    int32_t grace_ms = DEFAULT_GRACE_MS;        // --grace: the console's quiet that ends a matched
                                                // session
    value_width as = value_width::bytes;        // --as
    vram_point clut;                            // --clut
    vram_depth depth = vram_depth::direct15;    // --depth

    bool reset = false;
    bool console = false;
    // --fast: streamed verdicts, whole-block writes and, unless --latency says otherwise,
    // the shortest latency timer
    bool fast = false;
    bool verify = false;       // read back what -u, -e or -w uploaded and compare it
    bool quiet = false;        // say only what went wrong, and the console's text
    bool watch = false;        // run again each time the -f file is rebuilt
    bool settle_given = false; // --settle was on the line
    // "-f -" (or a name for the pipe standard output is): the run's input comes from
    // standard input, or its output (the -d or -v file, or --exe's) goes to standard
    // output, which then carries nothing else. Worked out once the line is read.
    bool input_from_stdin = false;
    bool output_to_stdout = false;
    // A wrong --adapter refuses the run even after -c: attaching to another adapter than
    // the one named would take that one from whatever uses it.
    bool adapter_refused = false;
    bool tap = false; // --tap: the console's text read as TAP
    // A wrong --until, --fail-on, --max-time or --log refuses the run even after -c: a
    // session without them would run unwatched, unbounded or unrecorded.
    bool unattended_refused = false;
    // An option of the line, wherever it stands and even past a refusal, asks for a
    // verdict (--until, --fail-on, --max-time, --grace): nothing may attach unasked.
    bool judged = false;
    bool clut_given = false;
};

// "--help" ("-h"), "--version" ("-V") or "--list" anywhere on the line, as an option
// rather than as an option's value or after "--"; the first one wins.
enum class info_request { none, help, version, list };
info_request find_info_request(int argc, char **argv);

// Whether any option of the line, read or misspelled ("--unitl"), is one that asks for a
// verdict: the whole line is looked at, as a refusal stops the reading of it.
bool line_is_judged(int argc, char **argv);

// Reads every option into `options`, as getopt_long reads them (option_scanner.h), until
// the end of the line or the first refusal: a wrong value, an unknown option, or a word
// that is neither an option nor an option's value. Returns false when the line is
// refused; the refusal has been reported.
bool parse_options(int argc, char **argv, cli_options &options);

} // namespace ferrule
