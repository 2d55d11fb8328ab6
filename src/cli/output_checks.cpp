#include "cli/output_checks.h"

#include <optional>
#include <unistd.h>

#include "common/printable.h"
#include "common/reporter.h"
#include "files/output_target.h"

namespace ferrule {

namespace {

// The regular file the run reads, if any: the -f file, or what standard input is.
std::optional<file_id> input_id(const cli_options &options) {
    if (!operation_reads_file(options.mode)) return std::nullopt;
    return options.input_from_stdin ? regular_file_open(STDIN_FILENO)
                                    : regular_file_at(options.file_path);
}

} // namespace

outcome check_output(const output_file &out, const cli_options &options) {
    file_error error;
    switch (check_output_file(out, input_id(options), error)) {
    case output_check::writable:
        return DONE;
    case output_check::unwritable:
        report(report_level::failure, "Unable to write '%s': %s\n", printable(out.path).c_str(),
               describe(error));
        return REFUSED;
    case output_check::is_input:
        report(report_level::failure,
               "Unable to write '%s': it is the same file as the input '%s'\n",
               printable(out.path).c_str(), printable(options.file_path).c_str());
        return REFUSED;
    }
    return REFUSED;
}

outcome check_outputs(const cli_options &options) {
    const bool to_stdout = options.output_to_stdout;
    if (operation_writes_file(options.mode))
        return check_output({options.file_path, to_stdout}, options);
    if (options.exe_output != nullptr)
        return check_output({options.exe_output, to_stdout}, options);
    return DONE;
}

} // namespace ferrule
