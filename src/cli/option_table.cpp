/*
 * Builds the table of command-line options and holds the functions that put an option's values
 * into cli_options. A row ties an option's letter and long name to its apply function, its help
 * text and the runs it does nothing for; the caller finds the row, gathers as many values as it
 * asks for and passes them to apply. An apply function that refuses its text reports why and
 * returns false. Symbol names and poke values are kept as text, because a later option may decide
 * how they are read. The table is made on first use and then stays unchanged, so pointers to its
 * rows hold until the program's statics are destroyed.
 */
#include "cli/option_table.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cli/numbers.h"
#include "cli/symbol_addresses.h"
#include "common/printable.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// Options without a value keep the second parameter, unnamed, because a row stores its apply
// function through one pointer type. There is no text to refuse, so the result is true.
bool set_reset(cli_options &options, const char *const *) {
    options.reset = true;
    return true;
}

bool set_console(cli_options &options, const char *const *) {
    options.console = true;
    return true;
}

// The array holds as many values as the row's `values` field asks for, so an apply function must
// not read past that count: here the row says 1, and values[0] is the one entry it may use.
bool set_file(cli_options &options, const char *const *values) {
    options.file_path = values[0];
    return true;
}

bool set_pcdrv_path(cli_options &options, const char *const *values) {
    options.pcdrv_path = values[0];
    return true;
}

bool set_exe_output(cli_options &options, const char *const *values) {
    options.exe_output = values[0];
    return true;
}

// A number, or a name looked up once the whole line is read, as --symbols or -f may
// follow it.
bool address_or_name(const char *text, uint32_t &address) {
    // The number is tried first, so a name made of one to eight hex digits, such as "beef", is
    // read as the address 0xbeef even if a symbol is called that. For a name, address keeps the
    // value the caller gave it, as parse_address writes on success only.
    return parse_address(text, address) || names_a_symbol(text);
}

bool set_address(cli_options &options, const char *const *values) {
    uint32_t address = 0;
    if (address_or_name(values[0], address)) {
        // For a symbol name this stores the 0 that address started with, so the number alone does
        // not show whether an address was given as 0 or as a name. The text is stored beside it
        // for the later lookup.
        options.address = address;
        options.address_text = values[0];
        return true;
    }
    report(report_level::failure, "Wrong address '%s'\n", printable(values[0]).c_str());
    return false;
}

bool set_peek(cli_options &options, const char *const *values) {
    // Used only to check the form of the text. The number is dropped and the text kept, so whoever
    // runs the peek has to read the address again.
    uint32_t address = 0;
    if (address_or_name(values[0], address)) {
        options.peek_text = values[0];
        return true;
    }
    report(report_level::failure, "Wrong address '%s' for --peek\n", printable(values[0]).c_str());
    return false;
}

// ADDRESS=VALUE; the value is read once the line is, as --as may follow it.
bool set_poke(cli_options &options, const char *const *values) {
    // Splits at the first '=', so any further one belongs to the value and is not examined here.
    const char *equals = strchr(values[0], '=');
    uint32_t address = 0;
    // Without an '=' the range is empty rather than ending at a null pointer, and the test below
    // then fails on equals before it looks at the address. For "0x8001fff0=deadbeef" this holds
    // "0x8001fff0", copied because parse_address needs text that ends where the address does.
    const std::string at(values[0], equals != nullptr ? equals : values[0]);
    if (equals != nullptr && address_or_name(at.c_str(), address)) {
        // Added to a list rather than replacing the last one, so several pokes on one line are
        // kept in the order they were written.
        options.poke_texts.push_back(values[0]);
        return true;
    }
    report(report_level::failure, "Wrong poke '%s': ADDRESS=VALUE, as 0x8001fff0=deadbeef\n",
           printable(values[0]).c_str());
    return false;
}

bool set_as(cli_options &options, const char *const *values) {
    // The accepted spellings, compared exactly: "U8" and "8" are refused. A new width needs a row
    // here and a mention in the message below and in the help text of --as.
    static constexpr struct {
        const char *name;
        value_width width;
    } WIDTHS[] = {{"u8", value_width::u8}, {"u16", value_width::u16}, {"u32", value_width::u32}};
    for (const auto &width : WIDTHS)
        if (strcmp(values[0], width.name) == 0) {
            options.as = width.width;
            return true;
        }
    report(report_level::failure, "Wrong width '%s': u8, u16 or u32\n",
           printable(values[0]).c_str());
    return false;
}

bool set_symbols(cli_options &options, const char *const *values) {
    options.symbols_path = values[0];
    return true;
}

bool set_depth(cli_options &options, const char *const *values) {
    int32_t depth = 0;
    // The number is read before it is compared, so "16" fails as a depth while "4x" fails as a
    // number; both end in the same message.
    if (parse_decimal(values[0], depth) &&
        (depth == 4 || depth == 8 || depth == 15 || depth == 24)) {
        // The number itself becomes the enum's value, without a lookup, so vram_depth has to give
        // each depth accepted above an enumerator of that same value.
        options.depth = static_cast<vram_depth>(depth);
        return true;
    }
    report(report_level::failure, "Wrong depth '%s': 4, 8, 15 or 24\n",
           printable(values[0]).c_str());
    return false;
}

// CX,CY: the GPU finds a CLUT at a multiple of 16 units across, on any line.
bool set_clut(cli_options &options, const char *const *values) {
    // The text is cut at the first comma. A second one stays in the part for y, where
    // parse_decimal refuses it: "16,2,3" leaves "2,3".
    const char *comma = strchr(values[0], ',');
    int32_t x = -1;
    int32_t y = -1;
    // The null test has to come first, as both the copy and comma + 1 need a real comma. The left
    // part is copied to give parse_decimal a text that ends before the comma; the right part
    // already ends with the argument. With a step of 16, "320,511" passes, as 320 is 20 steps,
    // while "324,0" leaves a remainder of 4 and is refused.
    if (comma != nullptr && parse_decimal(std::string(values[0], comma).c_str(), x) &&
        parse_decimal(comma + 1, y) && x >= 0 && x < VRAM_WIDTH && x % CLUT_X_STEP == 0 && y >= 0 &&
        y < VRAM_HEIGHT) {
        options.clut = {x, y};
        // Records that a position was asked for, since 0,0 is itself a valid one and could not
        // serve as a mark for "not given".
        options.clut_given = true;
        return true;
    }
    report(report_level::failure,
           "Wrong CLUT position '%s': CX,CY within 1024x512, CX a multiple of %d\n",
           printable(values[0]).c_str(), CLUT_X_STEP);
    return false;
}

bool set_size(cli_options &options, const char *const *values) {
    // Reading straight into options.size is fine because parse_count leaves its output alone on
    // failure, and its own range, 1 to 2147483647, is the whole range of this option. Options with
    // a lower maximum read into a local first.
    if (parse_count(values[0], options.size)) return true;
    report(report_level::failure, "Wrong size '%s'\n", printable(values[0]).c_str());
    return false;
}

// A refused value leaves the option as it was: with "-c" read before, the session
// still runs, with the default.
bool set_timeout(cli_options &options, const char *const *values) {
    int32_t timeout = 0;
    // parse_count already refuses 0 and negative numbers, so the upper bound is the one test left.
    // It is made on the local, which keeps a number that parses but is too large out of options.
    if (parse_count(values[0], timeout) && timeout <= LONGEST_TIMEOUT_MS) {
        options.timeout_ms = timeout;
        return true;
    }
    report(report_level::failure, "Wrong timeout '%s'\n", printable(values[0]).c_str());
    return false;
}

// A chosen timer comes with whole-block writes: the same bytes on the wire in fewer
// transfers, offered with the timer and never by default.
bool set_latency(cli_options &options, const char *const *values) {
    int32_t latency = 0;
    if (parse_count(values[0], latency) && latency <= LONGEST_LATENCY_MS) {
        options.latency_ms = latency;
        // Set only once the latency is accepted; a refused value leaves the way of writing as it
        // was. --fast sets the same field to the same value, so the order of the two options makes
        // no difference to it.
        options.writes = block_writes::whole;
        return true;
    }
    report(report_level::failure, "Wrong latency '%s'\n", printable(values[0]).c_str());
    return false;
}

// 0 is a wait too: none at all, for a console known to be back at once.
bool set_reset_wait(cli_options &options, const char *const *values) {
    int32_t wait = 0;
    // parse_decimal is used because parse_count would refuse 0. The test for '-' replaces a lower
    // bound and also refuses "-0", which would otherwise read as 0. An empty text passes that
    // test, since its first character is the null character, and is then refused by parse_decimal.
    if (values[0][0] != '-' && parse_decimal(values[0], wait) && wait <= LONGEST_RESET_WAIT_MS) {
        options.reset_wait_ms = wait;
        return true;
    }
    report(report_level::failure, "Wrong reset wait '%s'\n", values[0]);
    return false;
}

bool set_fast(cli_options &options, const char *const *) {
    // latency_ms is left alone, so a --latency before or after --fast on the line keeps its number
    // in options; the latency for --fast has to be settled by the code that reads both fields.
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

bool set_settle(cli_options &options, const char *const *values) {
    int32_t settle = 0;
    // At least 1: parse_count refuses 0.
    if (parse_count(values[0], settle) && settle <= LONGEST_SETTLE_MS) {
        options.settle_ms = settle;
        // Lets later code tell a settle time that was typed from the default, even when both are
        // the same number.
        options.settle_given = true;
        return true;
    }
    report(report_level::failure, "Wrong settle time '%s'\n", printable(values[0]).c_str());
    return false;
}

bool set_adapter(cli_options &options, const char *const *values) {
    // The adapter is parsed straight into options, unlike the values above that go through a
    // local. The origin is written after the parse has succeeded, so a refused text does not get
    // "--adapter" as its origin.
    if (parse_adapter_spec(values[0], options.adapter)) {
        options.adapter.origin = "--adapter";
        return true;
    }
    report(report_level::failure, "Wrong adapter '%s'\n", printable(values[0]).c_str());
    // The return value reaches just the caller of this function; the flag keeps the refusal in
    // options for code that runs later. No function here clears it, so a good --adapter further
    // along the line does not undo a bad one.
    options.adapter_refused = true;
    return false;
}

// Shared by --until and --fail-on, which differ only in the use they pass. Both kinds go into one
// list in the order of the line, so a reader of that list has to look at each entry's use.
bool add_pattern(cli_options &options, pattern_use use, const char *source) {
    std::string error;
    // Compiled here just to find mistakes while the option can still be named in a message. What
    // is stored is the source text, so the pattern has to be compiled again where it is matched.
    if (pattern_compiles(source, error)) {
        options.text_patterns.push_back({use, source});
        return true;
    }
    report(report_level::failure, "Wrong pattern '%s': %s\n", printable(source).c_str(),
           error.c_str());
    // The same flag is set for a refused --max-time or --grace, so it says that one of these
    // options was wrong but not which. It stays set even if a correct one follows.
    options.unattended_refused = true;
    return false;
}

bool set_until(cli_options &options, const char *const *values) {
    return add_pattern(options, pattern_use::until, values[0]);
}

bool set_fail_on(cli_options &options, const char *const *values) {
    return add_pattern(options, pattern_use::fail_on, values[0]);
}

bool set_max_time(cli_options &options, const char *const *values) {
    // parse_seconds writes max_time_us on success only, so a refused time leaves an earlier one in
    // place. "2.5" is stored as 2500000, and its text is kept next to it as it was typed.
    if (parse_seconds(values[0], options.max_time_us)) {
        options.max_time = values[0];
        return true;
    }
    report(report_level::failure, "Wrong time '%s'\n", printable(values[0]).c_str());
    options.unattended_refused = true;
    return false;
}

bool set_tap(cli_options &options, const char *const *) {
    options.tap = true;
    return true;
}

// 0 ends the session on the matching line itself.
bool set_grace(cli_options &options, const char *const *values) {
    int32_t grace = 0;
    // parse_count cannot be used here, as it refuses 0, which has a meaning for this option.
    // parse_decimal lets negative numbers through, so the lower bound is tested as well.
    if (parse_decimal(values[0], grace) && grace >= 0 && grace <= LONGEST_GRACE_MS) {
        options.grace_ms = grace;
        return true;
    }
    report(report_level::failure, "Wrong grace time '%s'\n", printable(values[0]).c_str());
    options.unattended_refused = true;
    return false;
}

bool set_junit(cli_options &options, const char *const *values) {
    options.junit_path = values[0];
    return true;
}

bool set_log(cli_options &options, const char *const *values) {
    options.log_path = values[0];
    return true;
}

// The rectangle must lie inside VRAM and hold at least one pixel.
bool set_vram(cli_options &options, const char *const *values) {
    // The four values are read before any is stored, so a refused rectangle leaves options.rect as
    // it was. x and y are tested for being negative before they are subtracted, which keeps the
    // differences in range. With x = 1000 in a width of 1024 there is room for 24, so a w of 100
    // is refused; writing x + w instead could overflow for a w near 2147483647.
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
    // A zero or negative size can pass the test above, since it is not greater than the room left:
    // x = 0 with w = -5 gets here. An x of 1024 leaves no room, so a w of 1 fails above and a w of
    // 0 fails here. Past this point x and y lie inside VRAM too.
    if (w <= 0 || h <= 0) {
        report_line(report_level::failure, "VRAM width and height must be at least 1 !");
        return false;
    }
    options.rect = {x, y, w, h};
    return true;
}

// A number in help text, from the constant that decides it.
const char *with_number(const char *before, long long number, const char *after, int base = 10) {
    // Rows keep bare pointers into these strings. Adding to the end of a deque does not move the
    // strings already there, whereas a vector could move them as it grows and leave the pointers
    // dangling. This also allows nested calls: the inner text is stored and its pointer passed as
    // `after` before the outer text is built from it.
    static std::deque<std::string> texts; // kept, unmoved, for the life of the table
    char digits[32];
    // Base 16 prints capital digits without a prefix, so the text before has to end in "0x"
    // itself. Any base other than 16 prints decimal. A 64-bit number takes at most 20 characters
    // with its sign, so 32 are enough.
    snprintf(digits, sizeof digits, base == 16 ? "%llX" : "%lld", number);
    texts.push_back(before + std::string(digits) + after);
    return texts.back().c_str();
}

// The row of the action option for `op`, made from the operation table.
option_entry action_row(operation op, bool (*apply)(cli_options &, const char *const *) = nullptr) {
    // The result is used without a null test, so op must be an operation that the operation table
    // has a row for.
    const operation_entry &entry = *find_operation(op);
    // Designated initializers must follow the order in which option_entry declares its fields.
    // Fields not named here, such as kind, ignored and wants, keep their defaults. apply stays
    // null for an action that passes none, so code that applies a row has to test it first.
    return {.letter = entry.letter,
            .long_name = entry.long_name,
            .values = entry.values,
            .value_name = entry.value_name,
            .apply = apply,
            .usage = entry.usage,
            .help = entry.help,
            .action = op};
}

// What "--exe" leaves out: it writes a file and sends nothing.
constexpr ignored_by WITHOUT_THE_CONSOLE{RUNS_EXE_FILE, "nothing is sent to the console"};

// Usage text lines come first, in the order the usage text has always had.
std::vector<option_entry> make_table() {
    // The order of the rows shows outside this function, as a search by the start of a name
    // returns rows in table order. Rows such as --list and --help have no apply function, and the
    // caller acts on them itself. Reasons in ignored may cover several runs by joining their bits:
    // -a gives one reason for both an execute and an --exe run. The doubled outer braces there are
    // for std::array and the plain array inside it. Limits and defaults quoted in help go through
    // with_number, so that changing a constant changes the text too.
    return {
        action_row(operation::upload),
        action_row(operation::download),
        action_row(operation::vram, set_vram),
        action_row(operation::execute),
        {.letter = 'r',
         .long_name = "reset",
         .apply = set_reset,
         .usage = "\t-r Reset the PS1 (will be done first if combined with actions above)",
         .help = "reset the console; with an action, first"},
        {.letter = 'f',
         .long_name = "file",
         .values = 1,
         .value_name = "FILE",
         .apply = set_file,
         .usage = "\t-f file.bin",
         .help = "file to read or write; - is standard input or output",
         .kind = value_kind::file,
         .ignored = {{{RUNS_NONE, "no operation reads or writes a file"}}}},
        {.letter = 'a',
         .long_name = "address",
         .values = 1,
         .value_name = "ADDRESS",
         .apply = set_address,
         .usage = "\t-a 0xAddress (hexadecimal address for download/upload)",
         .help = with_number("console address, 1 to 8 hex digits, 0x optional (default 0x",
                             DEFAULT_ADDRESS, "), or a symbol: NAME, NAME+OFFSET, NAME-OFFSET", 16),
         .ignored = {{{RUNS_EXECUTE | RUNS_EXE_FILE, "a PS-EXE loads where its header says"},
                      {RUNS_VRAM, "the rectangle says where"},
                      {RUNS_PEEK | RUNS_POKE, "the option names its own address"},
                      {RUNS_NONE, "nothing is sent or read"}}}},
        {.letter = 's',
         .long_name = "size",
         .values = 1,
         .value_name = "SIZE",
         .apply = set_size,
         .usage = "\t-s size (size of download in decimal)",
         .help = "bytes to download or peek, 1 to 2147483647, decimal or 0x hex",
         .ignored = {{{RUNS_SENDING_A_FILE, "the whole file is sent"},
                      {RUNS_POKE, "the value says how much"},
                      {RUNS_EXE_FILE, "the whole PS-EXE is written"},
                      {RUNS_VRAM, "the rectangle says how much"},
                      {RUNS_NONE, "nothing is read"}}}},
        {.letter = 'c',
         .long_name = "console",
         .apply = set_console,
         .usage = "\t-c Switch to TTY console mode after executing command.",
         .help = "then stay attached: print the console's text and serve its files until Ctrl+C "
                 "(or --until, --fail-on, --max-time)"},
        {.letter = 'p',
         .long_name = "pcdrv",
         .values = 1,
         .value_name = "DIR",
         .apply = set_pcdrv_path,
         .usage = "\t-p path (indicate path to PCDRV file server, require -c)",
         .help = "serve the console's files from DIR (default: the current directory)",
         .kind = value_kind::directory},
        action_row(operation::flash),
        action_row(operation::peek, set_peek),
        action_row(operation::poke, set_poke),
        {.long_name = "as",
         .values = 1,
         .value_name = "WIDTH",
         .apply = set_as,
         .help = "with --peek or --poke: little-endian values of u8, u16 or u32, not bytes",
         .wants = {.runs = RUNS_PEEK | RUNS_POKE, .why = "it goes with --peek or --poke"}},
        {.long_name = "symbols",
         .values = 1,
         .value_name = "ELF",
         .apply = set_symbols,
         .help = "look up the names addresses give in this ELF file (default: the -f file, "
                 "when it is one)",
         .kind = value_kind::file,
         .wants = {.runs = RUNS_UPLOAD | RUNS_DOWNLOAD | RUNS_FLASH | RUNS_PEEK | RUNS_POKE,
                   .why = "this run takes no address"}},
        {.long_name = "depth",
         .values = 1,
         .value_name = "BITS",
         .apply = set_depth,
         .help = "with -v: read VRAM as the GPU does at 4, 8, 15 (default) or 24 bits a pixel; "
                 "X and W stay in 16-bit units",
         .wants = {.runs = RUNS_VRAM, .why = "it goes with -v"}},
        {.long_name = "clut",
         .values = 1,
         .value_name = "CX,CY",
         .apply = set_clut,
         .help = "with -v and --depth 4 or 8: colour the indices through the CLUT at CX,CY "
                 "(default: grey levels)",
         .wants = {.runs = RUNS_VRAM, .why = "it goes with -v"}},
        {.long_name = "exe",
         .values = 1,
         .value_name = "OUT",
         .apply = set_exe_output,
         .help = "with -e: write the PS-EXE it would run (an ELF made into one) into OUT instead",
         .kind = value_kind::file},
        {.long_name = "timeout",
         .values = 1,
         .value_name = "MS",
         .apply = set_timeout,
         .help = with_number("how long the console may stay silent in an exchange, 1 to ",
                             LONGEST_TIMEOUT_MS,
                             with_number(" ms (default ", DEFAULT_READ_TIMEOUT_MS, ")")),
         .ignored = {{WITHOUT_THE_CONSOLE}}},
        {.long_name = "latency",
         .values = 1,
         .value_name = "MS",
         .apply = set_latency,
         .help = with_number(
             "set the adapter's latency timer, ", SHORTEST_LATENCY_MS,
             with_number(" to ", LONGEST_LATENCY_MS, " ms: faster transfers, more USB traffic")),
         .ignored = {{WITHOUT_THE_CONSOLE}}},
        {.long_name = "reset-wait",
         .values = 1,
         .value_name = "MS",
         .apply = set_reset_wait,
         .help =
             with_number("how long to wait after a reset before the next command, 0 to ",
                         LONGEST_RESET_WAIT_MS, with_number(" ms (default ", RESET_WAIT_MS, ")")),
         .ignored = {{WITHOUT_THE_CONSOLE, {RUNS_NONE, "no command follows the reset"}}},
         .wants = {.option = "reset|watch", .why = "nothing resets the console"}},
        {.long_name = "fast",
         .apply = set_fast,
         .help = with_number("every safe speed-up: latency timer at ", FAST_LATENCY_MS,
                             " ms, whole blocks, streamed verdicts"),
         .ignored = {{WITHOUT_THE_CONSOLE}}},
        {.long_name = "verify",
         .apply = set_verify,
         .help = "read back what -u, -e or -w uploaded and compare it before anything else is "
                 "sent (-e: the body; its header goes with the run command and is not read back)",
         .wants = {.runs = RUNS_SENDING_A_FILE | RUNS_POKE,
                   .why = "this run uploads nothing to check"}},
        {.letter = 'q',
         .long_name = "quiet",
         .apply = set_quiet,
         .help = "only warnings, failures and the console's text"},
        {.long_name = "watch",
         .apply = set_watch,
         .help = "with -e, -u or -w: reset the console and run it again each time the -f file is "
                 "rebuilt, until Ctrl+C"},
        {.long_name = "settle",
         .values = 1,
         .value_name = "MS",
         .apply = set_settle,
         .help =
             with_number("with --watch: how long a file written in place must rest before "
                         "it counts as rebuilt, 1 to ",
                         LONGEST_SETTLE_MS, with_number(" ms (default ", DEFAULT_SETTLE_MS, ")")),
         .wants = {.option = "watch", .why = "it goes with --watch"}},
        {.long_name = "until",
         .values = 1,
         .value_name = "PATTERN",
         .apply = set_until,
         .help = "with -c: end the session with status 0 after a line of the console's text "
                 "that matches this extended regular expression (as grep -E), once the console "
                 "has been quiet for --grace; may be repeated",
         .judged = true},
        {.long_name = "tap",
         .apply = set_tap,
         .help = "with -c: read the console's text as TAP; end with status 0 once the plan is "
                 "complete and nothing failed, 1 at Bail out! or a failure",
         .judged = true},
        {.long_name = "grace",
         .values = 1,
         .value_name = "MS",
         .apply = set_grace,
         .help = with_number("after --until matched or a TAP plan passed: serve the console's "
                             "text and files until it has been quiet this long, 0 to ",
                             LONGEST_GRACE_MS, with_number(" ms (default ", DEFAULT_GRACE_MS, ")")),
         .wants = {.option = "until|tap", .why = "it goes with --until or --tap"},
         .judged = true},
        {.long_name = "fail-on",
         .values = 1,
         .value_name = "PATTERN",
         .apply = set_fail_on,
         .help = "with -c: end it with status 1 after a line that matches this one; wins over "
                 "--until",
         .judged = true},
        {.long_name = "max-time",
         .values = 1,
         .value_name = "SECONDS",
         .apply = set_max_time,
         .help = "end the run with status 124 if it is still going after SECONDS (2.5 allowed)",
         .judged = true},
        {.long_name = "log",
         .values = 1,
         .value_name = "FILE",
         .apply = set_log,
         .help = "append the console's text, its file requests and each outcome to FILE, timed",
         .kind = value_kind::file},
        {.long_name = "junit",
         .values = 1,
         .value_name = "FILE",
         .apply = set_junit,
         .help = "write a JUnit XML report of the run to FILE: a failure for the test, an error "
                 "for what kept it from running, the console's text",
         .kind = value_kind::file,
         .judged = true},
        {.long_name = "adapter",
         .values = 1,
         .value_name = "ID",
         .apply = set_adapter,
         .help = "use the adapter with this serial number, BUS:DEVICE or index in --list "
                 "(default: $FERRULE_ADAPTER, else the first)",
         .kind = value_kind::adapter,
         .ignored = {{WITHOUT_THE_CONSOLE}}},
        {.long_name = "list", .help = "list the 0403:6001 adapters plugged in and exit"},
        {.letter = 'h', .long_name = "help", .help = "print this help and exit"},
        {.letter = 'V', .long_name = "version", .help = "print the version and exit"},
    };
}

const std::vector<option_entry> &options() {
    // Made on the first call, and just once even if threads call together. The strings of
    // with_number are created while the table is being made, so they are finished first and
    // destroyed after it, and the rows' help pointers hold for as long as the table does.
    static const std::vector<option_entry> table = make_table();
    return table;
}

} // namespace

std::span<const option_entry> option_table() {
    // The span points into the static table and copies nothing, so callers may keep it or the
    // address of a row.
    return options();
}

std::string spelled_option(const option_entry &entry) {
    // The letter is preferred when there is one: the file option is spelled "-f", and --settle,
    // which has none, by its long name. Starting from a std::string matters, as adding a char to a
    // plain "-" would move the pointer instead of joining the two.
    if (entry.letter == '\0') return std::string("--") + entry.long_name;
    return std::string("-") + entry.letter;
}

const option_entry *find_short_option(char letter) {
    // Rows without a letter hold '\0', so without the first test a search for '\0' would return
    // the first of those rows instead of null.
    for (const option_entry &option : options())
        if (letter != '\0' && option.letter == letter) return &option;
    return nullptr;
}

const option_entry *find_long_option(const char *name, const char *name_end) {
    // The name is given by its two ends and need not be followed by a null character, so a caller
    // can pass the "file" of "--file=x" without copying it. name_end must not lie before name.
    const auto length = static_cast<size_t>(name_end - name);
    // The lengths are compared first, so "time" does not match "timeout"; a shortened name finds
    // nothing here. strlen runs on each row it reaches, which means that every row must have a
    // long name, even one with a letter.
    for (const option_entry &option : options())
        if (strlen(option.long_name) == length && strncmp(option.long_name, name, length) == 0)
            return &option;
    return nullptr;
}

} // namespace ferrule
