#include "cli/output_checks.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/output_target.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// A file as the kernel knows it, whatever name, link or descriptor leads to it.
struct file_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const file_id &) const = default;
};

// Only a regular file is replaced, and so lost: a FIFO or a device is written in place.
std::optional<file_id> regular_file_id(const struct stat &info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return file_id{info.st_dev, info.st_ino};
}

// The regular file the run reads, if any: the -f file as load_file finds it, or what
// standard input is.
std::optional<file_id> input_id(const cli_options &options) {
    if (!operation_reads_file(options.mode)) return std::nullopt;
    struct stat info {};
    const int looked =
        options.input_from_stdin ? fstat(STDIN_FILENO, &info) : stat(options.file_path, &info);
    if (looked != 0) return std::nullopt; // reading it will say why
    return regular_file_id(info);
}

// The regular file `out` would replace, if it can be written at all; reports why not.
bool find_written(const output_file &out, std::optional<file_id> &written) {
    struct stat info {};
    if (out.standard_output) {
        if (fstat(STDOUT_FILENO, &info) == 0) written = regular_file_id(info);
        return true; // what standard output can carry was checked with the line
    }
    output_target target;
    std::string error;
    if (!check_output_path(out.path, target, error)) {
        report(report_level::failure, "Unable to write '%s': %s\n", out.path, error.c_str());
        return false;
    }
    if (target.kind == target_kind::regular) written = regular_file_id(target.found);
    return true;
}

} // namespace

outcome check_output(const output_file &out, const cli_options &options) {
    std::optional<file_id> written;
    if (!find_written(out, written)) return REFUSED;
    const std::optional<file_id> input = input_id(options);
    if (written.has_value() && written == input) {
        report(report_level::failure,
               "Unable to write '%s': it is the same file as the input '%s'\n", out.path,
               options.file_path);
        return REFUSED;
    }
    return DONE;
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
