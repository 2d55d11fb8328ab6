#include "cli/run_plan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "cli/actions.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/usage.h"

namespace {

// Reads the input file of an upload, execute or flash. A file that is not there
// is a slip on the command line; one that is there but cannot be used is a
// failed run. Returns the status, EXIT_DONE when the file is loaded.
int load_input(cli_options &options, run_buffer &buffer) {
    struct stat info {};
    if (stat(options.file_path, &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        printf("File '%s' not found !\n", options.file_path);
        return EXIT_REFUSED;
    }
    if (!load_file(options.file_path, buffer, options.size)) return EXIT_FAILED;
    if (options.mode != MODE_EXECUTE) return EXIT_DONE;
    // An ELF file is run as the PS-EXE made from it; the two are told apart by their
    // first bytes.
    if (is_elf(buffer.get(), static_cast<size_t>(options.size)) &&
        !convert_elf(options.file_path, buffer, options.size))
        return EXIT_FAILED;
    if (!check_psexe(options.file_path, buffer.get(), options.size)) return EXIT_FAILED;
    return EXIT_DONE;
}

} // namespace

run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          run_buffer &buffer) {
    const line_verdict verdict = check_command_line(argc, argv, options);
    // A refused line still enters the console when "-c" was read before the refusal,
    // unless "--exe" asked for a run that leaves the console alone, and never through
    // another adapter than the one the user named.
    if (options.adapter_refused ||
        ((verdict == LINE_REFUSED || verdict == LINE_NO_COMMAND) &&
         (!options.console || options.exe_output != nullptr))) {
        if (verdict == LINE_REFUSED) print_usage();
        return {false, false, EXIT_REFUSED};
    }
    if ((options.pcdrv_path != nullptr || options.console) &&
        !pcdrv_serve_directory(server, options.pcdrv_path)) {
        printf("Unable to serve files from '%s': %s\n",
               options.pcdrv_path != nullptr ? options.pcdrv_path : ".", strerror(errno));
        return {false, false, EXIT_REFUSED};
    }
    if (verdict != LINE_RUN)
        return {true, false, verdict == LINE_ATTACH_ONLY ? EXIT_DONE : EXIT_REFUSED};
    if (!mode_loads_file(options.mode)) return {true, true, EXIT_DONE};
    const int loaded = load_input(options, buffer);
    if (loaded == EXIT_DONE && options.exe_output != nullptr)
        return {false, false, write_exe(options, buffer.get()) ? EXIT_DONE : EXIT_FAILED};
    if (loaded == EXIT_DONE) return {true, true, EXIT_DONE};
    if (options.console) return {true, false, loaded};
    print_usage();
    return {false, false, loaded};
}
