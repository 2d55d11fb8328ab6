#pragma once
#include <array>
#include <span>

#include "cli/cli_options.h"

namespace ferrule {

// What a shell's completion offers for an option's values: nothing for text
// (numbers, ranges), else the names of files, of directories, or the serial
// numbers of the adapters plugged in.
enum class value_kind { text, file, directory, adapter };

// What a line runs, as an option's row names the runs it does nothing for: one of the
// operations (a bit each, in the order of the enum), none (a reset or a session alone),
// or "--exe", which writes a file and leaves the console alone.
constexpr unsigned runs_of(operation op) {
    return 1u << static_cast<unsigned>(op);
}
constexpr unsigned RUNS_NONE = runs_of(operation::none);
constexpr unsigned RUNS_UPLOAD = runs_of(operation::upload);
constexpr unsigned RUNS_DOWNLOAD = runs_of(operation::download);
constexpr unsigned RUNS_EXECUTE = runs_of(operation::execute);
constexpr unsigned RUNS_FLASH = runs_of(operation::flash);
constexpr unsigned RUNS_VRAM = runs_of(operation::vram);
constexpr unsigned RUNS_EXE_FILE = 1u << 31;
constexpr unsigned RUNS_SENDING_A_FILE = RUNS_UPLOAD | RUNS_EXECUTE | RUNS_FLASH;

// Runs that do nothing with an option, and why: "ferrule: -s ignored by -u: the whole
// file is sent" (without "by" for a run that has no option of its own).
struct ignored_by {
    unsigned runs = 0;
    const char *why = nullptr;
};
constexpr int MOST_IGNORING_RUNS = 4;

// An option that does something only beside another: "ferrule: --settle ignored: it
// goes with --watch". `runs`: the runs it serves; `option`: the long name of an option
// it needs as well, or `or_option` in its place.
struct needs {
    unsigned runs = ~0u;
    const char *option = nullptr;
    const char *or_option = nullptr; // another option that does as well
    const char *why = nullptr;
};

// One row per option: the command line's parsing, its usage text, --help, the "ignored"
// warnings and the shells' completions (tools/completions) all follow this table, and the
// tests check the manual page against it. The action options' rows are made from the
// operation table.
struct option_entry {
    char letter = '\0';               // '\0' for an option that has only its long name
    const char *long_name = nullptr;  // without the leading "--"
    int values = 0;                   // arguments it takes after it: 0, 1 or 4
    const char *value_name = nullptr; // how --help names them
    // Applies the values; reports the refusal and returns false when they are wrong.
    bool (*apply)(cli_options &options, const char *const *values) = nullptr;
    const char *usage = nullptr; // its line in the usage text, or null when it has none
    const char *help = nullptr;  // its line in --help
    // The operation an action option chooses, once its values are applied.
    operation action = operation::none;
    value_kind kind = value_kind::text;
    std::array<ignored_by, MOST_IGNORING_RUNS> ignored{};
    needs wants{};
};

std::span<const option_entry> option_table();

// The row for "-x" or for "--name", or null.
const option_entry *find_short_option(char letter);
const option_entry *find_long_option(const char *name, const char *name_end);

} // namespace ferrule
