#include "cli/command_line.h"

#include <cstdio>

namespace {

// "--verify" checks an upload; with nothing uploaded there is nothing to check. Passed
// over rather than refused, so that one set of flags serves every rule of a Makefile.
void warn_of_idle_verify(const cli_options &options) {
    if (options.verify && !mode_loads_file(options.mode))
        fputs("ferrule: --verify ignored: only -u, -e and -w upload anything to check\n", stderr);
}

} // namespace

line_verdict check_command_line(int argc, char **argv, cli_options &options) {
    if (argc < 2) {
        puts("No file specified.");
        return LINE_REFUSED;
    }
    if (!parse_options(argc, argv, options)) return LINE_REFUSED;
    if (options.file_path == nullptr && (!options.reset || mode_uses_file(options.mode))) {
        if (options.console && !options.reset && options.mode == MODE_NONE) {
            warn_of_idle_verify(options);
            return LINE_ATTACH_ONLY;
        }
        puts("No file specified.");
        return LINE_REFUSED;
    }
    // Without a size a download could only write an empty file.
    if (options.mode == MODE_DOWNLOAD && options.size == 0) {
        puts("No size specified.");
        return LINE_REFUSED;
    }
    if (!options.reset && options.mode == MODE_NONE) {
        puts("No command specified.");
        return LINE_NO_COMMAND;
    }
    warn_of_idle_verify(options);
    return LINE_RUN;
}
