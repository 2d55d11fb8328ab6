/*
 * Holds the table of command-line options and the functions that store their values in
 * cli_options. make_table builds the rows, taking those of the actions from the operation table
 * and giving the others a set function where there is something to apply; options() keeps the
 * result, and option_table and the two find functions give access to it. A set function that
 * refuses a value reports it and returns false, and some also raise a flag in cli_options that
 * outlasts the call. The rows and their texts live until the program ends, so pointers to them can
 * be kept.
 */
#include "cli/option_table.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cli/numbers.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// The rows of plain switches take 0 values, so the array holds nothing for them and the parameter
// stays unnamed.
bool set_reset(cli_options &options, const char *const *) {
    options.reset = true;
    return true;
}

bool set_console(cli_options &options, const char *const *) {
    options.console = true;
    return true;
}

// Keeps the pointer, not a copy, so the argument must outlive the options. When -f is repeated,
// the last one wins.
bool set_file(cli_options &options, const char *const *values) {
    options.file_path = values[0];
    return true;
}

bool set_pcdrv_path(cli_options &options, const char *const *values) {
    options.pcdrv_path = values[0];
    return true;
}

// A non-null exe_output also tells check_outputs that OUT is the file to check, when the operation
// itself writes none.
bool set_exe_output(cli_options &options, const char *const *values) {
    options.exe_output = values[0];
    return true;
}

// parse_address can write straight into the options because it touches its output only on success:
// a wrong address leaves the earlier one in place.
bool set_address(cli_options &options, const char *const *values) {
    if (parse_address(values[0], options.address)) return true;
    report(report_level::failure, "Wrong address '%s'\n", values[0]);
    return false;
}

// parse_count refuses 0 and anything above 2147483647, and then leaves the size as it was.
bool set_size(cli_options &options, const char *const *values) {
    if (parse_count(values[0], options.size)) return true;
    report(report_level::failure, "Wrong size '%s'\n", values[0]);
    return false;
}

// A refused value leaves the option as it was: with "-c" read before, the session
// still runs, with the default.
bool set_timeout(cli_options &options, const char *const *values) {
    // parse_count knows nothing of LONGEST_TIMEOUT_MS and would already have stored a number above
    // it, so the value goes through a local until both tests have passed.
    int32_t timeout = 0;
    if (parse_count(values[0], timeout) && timeout <= LONGEST_TIMEOUT_MS) {
        options.timeout_ms = timeout;
        return true;
    }
    report(report_level::failure, "Wrong timeout '%s'\n", values[0]);
    return false;
}

// A chosen timer comes with whole-block writes: the same bytes on the wire in fewer
// transfers, offered with the timer and never by default.
bool set_latency(cli_options &options, const char *const *values) {
    int32_t latency = 0;
    if (parse_count(values[0], latency) && latency <= LONGEST_LATENCY_MS) {
        // Both fields change together, after the range test, so a refused latency does not switch
        // the writes to whole blocks either.
        options.latency_ms = latency;
        options.writes = block_writes::whole;
        return true;
    }
    report(report_level::failure, "Wrong latency '%s'\n", values[0]);
    return false;
}

// Leaves latency_ms alone, so a value given with --latency stays there whichever of the two
// options comes first.
bool set_fast(cli_options &options, const char *const *) {
    options.fast = true;
    options.writes = block_writes::whole;
    return true;
}

bool set_verify(cli_options &options, const char *const *) {
    options.verify = true;
    return true;
}

bool set_quiet(cli_options &options, const char *const *) {
    options.quiet = true;
    return true;
}

bool set_watch(cli_options &options, const char *const *) {
    options.watch = true;
    return true;
}

// settle_given tells a time that was typed, even one equal to the default, from no --settle at
// all.
bool set_settle(cli_options &options, const char *const *values) {
    int32_t settle = 0;
    if (parse_count(values[0], settle) && settle <= LONGEST_SETTLE_MS) {
        options.settle_ms = settle;
        options.settle_given = true;
        return true;
    }
    report(report_level::failure, "Wrong settle time '%s'\n", values[0]);
    return false;
}

// The origin is set after the spec has been parsed, so that it names this option for an accepted
// adapter. adapter_refused records the refusal beyond the return value, and a later --adapter that
// is accepted does not clear it here.
bool set_adapter(cli_options &options, const char *const *values) {
    if (parse_adapter_spec(values[0], options.adapter)) {
        options.adapter.origin = "--adapter";
        return true;
    }
    report(report_level::failure, "Wrong adapter '%s'\n", printable(values[0]).c_str());
    options.adapter_refused = true;
    return false;
}

// Shared by --until and --fail-on. The pattern is compiled here only to find errors while the
// command line is read; what is stored is its source text with its use. Each accepted pattern is
// added to the list, so repeating an option keeps the earlier ones, in the order given.
bool add_pattern(cli_options &options, pattern_use use, const char *source) {
    std::string error;
    if (pattern_compiles(source, error)) {
        options.text_patterns.push_back({use, source});
        return true;
    }
    report(report_level::failure, "Wrong pattern '%s': %s\n", printable(source).c_str(),
           error.c_str());
    options.unattended_refused = true;
    return false;
}

bool set_until(cli_options &options, const char *const *values) {
    return add_pattern(options, pattern_use::until, values[0]);
}

bool set_fail_on(cli_options &options, const char *const *values) {
    return add_pattern(options, pattern_use::fail_on, values[0]);
}

// Keeps the time in two forms: "2.5" gives 2500000 in max_time_us and the text as typed in
// max_time. Neither changes when the text is refused.
bool set_max_time(cli_options &options, const char *const *values) {
    if (parse_seconds(values[0], options.max_time_us)) {
        options.max_time = values[0];
        return true;
    }
    report(report_level::failure, "Wrong time '%s'\n", printable(values[0]).c_str());
    options.unattended_refused = true;
    return false;
}

bool set_log(cli_options &options, const char *const *values) {
    options.log_path = values[0];
    return true;
}

// The rectangle must lie inside VRAM and hold at least one pixel.
bool set_vram(cli_options &options, const char *const *values) {
    // In a width of 1024, an x of 1000 allows a w of at most 24. The sign tests on x and y must
    // stay ahead of the subtractions, since taking an x near -2147483648 from the width would
    // itself overflow.
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    // Compared as differences so that huge values cannot overflow.
    if (!parse_decimal(values[0], x) || !parse_decimal(values[1], y) ||
        !parse_decimal(values[2], w) || !parse_decimal(values[3], h) || x < 0 || y < 0 ||
        w > VRAM_WIDTH - x || h > VRAM_HEIGHT - y) {
        report_line(report_level::failure, "VRAM coordinates must be within 1024x512 !");
        return false;
    }
    // A zero or negative w or h passes the bounds test above, being smaller than whatever room is
    // left, so it has to be caught here.
    if (w <= 0 || h <= 0) {
        report_line(report_level::failure, "VRAM width and height must be at least 1 !");
        return false;
    }
    // Written only once all four numbers have passed, so a refusal never leaves half a rectangle.
    options.rect = {x, y, w, h};
    return true;
}

// A number in help text, from the constant that decides it.
const char *with_number(const char *before, long long number, const char *after) {
    // Adding at the end of a deque leaves the earlier strings where they are, so the pointers
    // already placed in rows stay valid; a growing vector could move short strings along with
    // their text. In a nested call the inner text is finished first and then copied into the outer
    // one, and both stay in the deque.
    static std::deque<std::string> texts; // kept, unmoved, for the life of the table
    texts.push_back(before + std::to_string(number) + after);
    return texts.back().c_str();
}

// The row of the action option for `op`, made from the operation table.
option_entry action_row(operation op, bool (*apply)(cli_options &, const char *const *) = nullptr) {
    // The result is dereferenced at once, so op must have an entry in the operation table. The
    // braces below follow the field order of option_entry, and kind keeps its default, text. An
    // action without a function of its own gets a null apply.
    const operation_entry &entry = *find_operation(op);
    return {entry.letter, entry.values, entry.long_name, entry.value_name,
            apply,        entry.usage,  entry.help,      op};
}

// Usage text lines come first, in the order the usage text has always had.
std::vector<option_entry> make_table() {
    // Fields are matched by position, so a row that sets its kind must spell out operation::none
    // before it; rows that stop earlier get none and text by default. A row's number of values
    // must match what its apply function reads: set_vram uses four, the other functions that read
    // values use one. Letters and long names must be unique, because the find functions stop at
    // the first match. Rows such as list, help and version have a null apply, which must not be
    // called.
    return {
        action_row(operation::upload),
        action_row(operation::download),
        action_row(operation::vram, set_vram),
        action_row(operation::execute),
        {'r', 0, "reset", nullptr, set_reset,
         "\t-r Reset the PS1 (will be done first if combined with actions above)",
         "reset the console; with an action, first"},
        {'f', 1, "file", "FILE", set_file, "\t-f file.bin",
         "file to read or write; - is standard input or output", operation::none, value_kind::file},
        {'a', 1, "address", "ADDRESS", set_address,
         "\t-a 0xAddress (hexadecimal address for download/upload)",
         "console address, 1 to 8 hex digits, 0x optional (default 0x80010000)"},
        {'s', 1, "size", "SIZE", set_size, "\t-s size (size of download in decimal)",
         "bytes to download, 1 to 2147483647, decimal or 0x hex"},
        {'c', 0, "console", nullptr, set_console,
         "\t-c Switch to TTY console mode after executing command.",
         "then stay attached: print the console's text and serve its files until Ctrl+C "
         "(or --until, --fail-on, --max-time)"},
        {'p', 1, "pcdrv", "DIR", set_pcdrv_path,
         "\t-p path (indicate path to PCDRV file server, require -c)",
         "serve the console's files from DIR (default: the current directory)", operation::none,
         value_kind::directory},
        action_row(operation::flash),
        {'\0', 1, "exe", "OUT", set_exe_output, nullptr,
         "with -e: write the PS-EXE it would run (an ELF made into one) into OUT instead",
         operation::none, value_kind::file},
        {'\0', 1, "timeout", "MS", set_timeout, nullptr,
         with_number("how long the console may stay silent in an exchange, 1 to ",
                     LONGEST_TIMEOUT_MS,
                     with_number(" ms (default ", DEFAULT_READ_TIMEOUT_MS, ")"))},
        {'\0', 1, "latency", "MS", set_latency, nullptr,
         with_number("set the adapter's latency timer, 1 to ", LONGEST_LATENCY_MS,
                     " ms: faster transfers, more USB traffic")},
        {'\0', 0, "fast", nullptr, set_fast, nullptr,
         with_number("every safe speed-up: latency timer at ", SHORTEST_LATENCY_MS,
                     " ms, whole blocks, streamed verdicts")},
        {'\0', 0, "verify", nullptr, set_verify, nullptr,
         "read back what -u, -e or -w uploaded and compare it before anything else is sent "
         "(-e: the body; its header goes with the run command and is not read back)"},
        {'q', 0, "quiet", nullptr, set_quiet, nullptr,
         "only warnings, failures and the console's text"},
        {'\0', 0, "watch", nullptr, set_watch, nullptr,
         "with -e, -u or -w: reset the console and run it again each time the -f file is "
         "rebuilt, until Ctrl+C"},
        {'\0', 1, "settle", "MS", set_settle, nullptr,
         with_number("with --watch: how long a file written in place must rest before it "
                     "counts as rebuilt, 1 to ",
                     LONGEST_SETTLE_MS, with_number(" ms (default ", DEFAULT_SETTLE_MS, ")"))},
        {'\0', 1, "until", "PATTERN", set_until, nullptr,
         "with -c: end the session with status 0 after a line of the console's text that "
         "matches this extended regular expression (as grep -E); may be repeated"},
        {'\0', 1, "fail-on", "PATTERN", set_fail_on, nullptr,
         "with -c: end it with status 1 after a line that matches this one; wins over --until"},
        {'\0', 1, "max-time", "SECONDS", set_max_time, nullptr,
         "end the run with status 124 if it is still going after SECONDS (2.5 allowed)"},
        {'\0', 1, "log", "FILE", set_log, nullptr,
         "append the console's text, its file requests and each outcome to FILE, timed",
         operation::none, value_kind::file},
        {'\0', 1, "adapter", "SPEC", set_adapter, nullptr,
         "use the adapter with this serial number, BUS:DEVICE or index in --list "
         "(default: $FERRULE_ADAPTER, else the first)",
         operation::none, value_kind::adapter},
        {'\0', 0, "list", nullptr, nullptr, nullptr,
         "list the 0403:6001 adapters plugged in and exit"},
        {'h', 0, "help", nullptr, nullptr, nullptr, "print this help and exit"},
        {'V', 0, "version", nullptr, nullptr, nullptr, "print the version and exit"},
    };
}

// Built on the first call and the same vector ever after. Nothing changes it later, which is what
// lets the find functions, long_options_starting and nearest_long_option return pointers to its
// rows.
const std::vector<option_entry> &options() {
    static const std::vector<option_entry> table = make_table();
    return table;
}

} // namespace

// A view, not a copy: the address of a row reached through it is the same one the find functions
// return.
std::span<const option_entry> option_table() {
    return options();
}

// The test for '\0' matters because rows with only a long name store that as their letter; without
// it, '\0' would find the first of them, "exe".
const option_entry *find_short_option(char letter) {
    for (const option_entry &option : options())
        if (letter != '\0' && option.letter == letter) return &option;
    return nullptr;
}

// The name need not end in a null character: for "--file=x", name_end points at the "=" and the
// length is 4. Comparing lengths first keeps "fil" from matching "file"; shortened names are left
// to long_options_starting.
const option_entry *find_long_option(const char *name, const char *name_end) {
    const auto length = static_cast<size_t>(name_end - name);
    for (const option_entry &option : options())
        if (strlen(option.long_name) == length && strncmp(option.long_name, name, length) == 0)
            return &option;
    return nullptr;
}

} // namespace ferrule
