#include "cli/command_line.h"

#include "cli/ignored_options.h"
#include "cli/inspect_requests.h"
#include "cli/standard_streams.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// "--watch" runs the -f file again when it is rebuilt: there must be such a file, one
// that can be watched, and an action that reads it.
bool watch_usable(const cli_options &options) {
    if (!options.watch) return true;
    const char *why = nullptr;
    if (options.file_path == nullptr)
        why = "Option --watch needs -f: it watches the file that -e, -u or -w runs";
    else if (!operation_reads_file(options.mode))
        why = "Option --watch needs -e, -u or -w: it runs the -f file again when it is rebuilt";
    else if (options.input_from_stdin)
        why = "Option --watch cannot watch standard input (-f -)";
    else if (options.exe_output != nullptr)
        why = "Option --exe leaves the console alone: it does not go with --watch";
    if (why == nullptr) return true;
    report_line(report_level::failure, why);
    return false;
}

// What --depth and --clut ask of the rectangle.
bool vram_reading_usable(const cli_options &options) {
    if (options.mode != operation::vram) return true; // the warnings name them ignored
    const char *why = nullptr;
    const bool indexed =
        options.depth == vram_depth::indexed4 || options.depth == vram_depth::indexed8;
    if (options.clut_given && !indexed)
        why = "Option --clut needs --depth 4 or 8: only texel indices go through a CLUT";
    else if (options.depth == vram_depth::direct24 && options.rect.w % 3 != 0)
        why = "VRAM width must be a multiple of 3 for --depth 24: 3 units hold 2 pixels";
    else if (options.clut_given && options.clut.x + clut_entries(options.depth) > VRAM_WIDTH)
        why = "The CLUT must lie within VRAM: 16 entries for --depth 4, 256 for --depth 8";
    if (why == nullptr) return true;
    report_line(report_level::failure, why);
    return false;
}

// Options that need another, or refuse one: each refusal said.
bool options_fit_together(const cli_options &options) {
    const char *why = nullptr;
    if (!options.text_patterns.empty() && !options.console)
        why = "Options --until and --fail-on need -c: they watch the console's text";
    else if (options.tap && !options.console)
        why = "Option --tap needs -c: it reads the console's text as TAP";
    // "--exe" writes what -e would run and leaves the console alone.
    else if (options.exe_output != nullptr && options.mode != operation::execute)
        why = "Option --exe needs -e: it writes the PS-EXE that -e would run";
    else if (options.exe_output != nullptr && (options.reset || options.console))
        why = "Option --exe leaves the console alone: it does not go with -r or -c";
    if (why != nullptr) {
        report_line(report_level::failure, why);
        return false;
    }
    return watch_usable(options);
}

bool needs_file(operation mode) {
    return operation_reads_file(mode) || operation_writes_file(mode);
}

} // namespace

line_verdict check_command_line(int argc, char **argv, cli_options &options) {
    if (argc < 2) {
        report_line(report_level::failure, "No file specified.");
        return line_verdict::refused;
    }
    const bool parsed = parse_options(argc, argv, options);
    options.judged = line_is_judged(argc, argv);
    // Even for a refused line: with the data bound for standard output, the refusal is
    // said on standard error.
    find_standard_streams(options);
    if (!parsed) return line_verdict::refused;
    if (!options_fit_together(options)) return line_verdict::refused;
    if (options.file_path == nullptr &&
        (needs_file(options.mode) || (!options.reset && options.mode == operation::none))) {
        if (options.console && !options.reset && options.mode == operation::none) {
            warn_of_ignored_options(options);
            return line_verdict::attach_only;
        }
        report_line(report_level::failure, "No file specified.");
        return line_verdict::refused;
    }
    // Without a size a download could only write an empty file.
    if (options.mode == operation::download && options.size == 0) {
        report_line(report_level::failure, "No size specified.");
        return line_verdict::refused;
    }
    if (!options.reset && options.mode == operation::none) {
        report_line(report_level::failure, "No command specified.");
        return line_verdict::no_command;
    }
    if (!standard_streams_usable(options)) return line_verdict::refused;
    if (!vram_reading_usable(options)) return line_verdict::refused;
    const line_verdict addresses = take_addresses(options);
    if (addresses != line_verdict::run) return addresses;
    warn_of_ignored_options(options);
    return line_verdict::run;
}

} // namespace ferrule
