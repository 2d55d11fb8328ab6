#include "cli/output_checks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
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

// Where a path leads: the file it names, or for one not made yet the directory it would
// be made in and its name there, so that two names of one new file are seen as one.
struct file_place {
    bool known = false;
    file_id id;
    std::string name; // empty when `id` is the file itself
    bool operator==(const file_place &) const = default;
};

file_place place_of(const char *path) {
    struct stat info {};
    if (stat(path, &info) == 0) return {true, {info.st_dev, info.st_ino}, {}};
    const char *slash = strrchr(path, '/');
    const std::string directory = slash == nullptr ? "." : std::string(path, slash - path + 1);
    if (stat(directory.c_str(), &info) != 0) return {};
    return {true, {info.st_dev, info.st_ino}, slash == nullptr ? path : slash + 1};
}

// A file of the run's own, named to check a record against.
struct named_file {
    const char *what; // "the input", "the output", "the log"
    const char *path;
};

// Refuses a record (the log, the report) that is another file of the run: it would be
// written into the user's data, or lost when the data replaces it.
bool record_apart(const named_file &record, const std::vector<named_file> &others) {
    const file_place place = place_of(record.path);
    if (!place.known) return true;
    const auto same = std::find_if(others.begin(), others.end(), [&](const named_file &other) {
        return other.path != nullptr && place_of(other.path) == place;
    });
    if (same == others.end()) return true;
    report(report_level::failure, "Unable to write %s '%s': it is the same file as %s '%s'\n",
           record.what, record.path, same->what, same->path);
    return false;
}

} // namespace

outcome check_records(const cli_options &options) {
    // Standard input and output are written and read as the descriptors they are.
    const bool reads_file = operation_reads_file(options.mode) && !options.input_from_stdin;
    const bool writes_file = operation_writes_file(options.mode) && !options.output_to_stdout;
    const char *output = options.exe_output != nullptr && !options.output_to_stdout
                             ? options.exe_output
                             : (writes_file ? options.file_path : nullptr);
    const named_file input{"the input", reads_file ? options.file_path : nullptr};
    const named_file out{"the output", output};
    const named_file log{"the log", options.log_path};
    if (options.log_path != nullptr && !record_apart(log, {input, out})) return REFUSED;
    if (options.junit_path == nullptr) return DONE;
    const named_file junit{"the JUnit report", options.junit_path};
    if (!record_apart(junit, {input, out, log})) return REFUSED;
    return check_output({options.junit_path, false}, options);
}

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
