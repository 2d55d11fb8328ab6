#include "cli/command_line.h"

#include <cstdio>

line_verdict check_command_line(int argc, char **argv, cli_options &options) {
    if (argc < 2) {
        puts("No file specified.");
        return LINE_REFUSED;
    }
    if (!parse_options(argc, argv, options)) return LINE_REFUSED;
    // "--exe" writes what -e would run and leaves the console alone.
    if (options.exe_output != nullptr && options.mode != MODE_EXECUTE) {
        puts("Option --exe needs -e: it writes the PS-EXE that -e would run");
        return LINE_REFUSED;
    }
    if (options.exe_output != nullptr && (options.reset || options.console)) {
        puts("Option --exe leaves the console alone: it does not go with -r or -c");
        return LINE_REFUSED;
    }
    if (options.file_path == nullptr && (!options.reset || mode_uses_file(options.mode))) {
        if (options.console && !options.reset && options.mode == MODE_NONE) return LINE_ATTACH_ONLY;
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
    return LINE_RUN;
}
