#include "cli/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/reporter.h"

namespace ferrule {

namespace {

// As a file name, standard input or output.
constexpr const char STANDARD_STREAM_NAME[] = "-";

bool is_standard_stream_name(const char *path) {
    return path != nullptr && strcmp(path, STANDARD_STREAM_NAME) == 0;
}

// A pipe or a socket cannot be replaced as a file is, so a name that leads to the one
// standard output is stands for standard output itself. A file or a terminal named so
// is written as any other name is.
bool names_standard_output(const char *path) {
    if (path == nullptr) return false;
    if (is_standard_stream_name(path)) return true;
    struct stat out {};
    struct stat named {};
    if (fstat(STDOUT_FILENO, &out) != 0 || !(S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode)))
        return false;
    return stat(path, &named) == 0 && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

} // namespace

void take_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number: this one, as those below it are taken.
        const int placeholder = open("/dev/null", O_PATH | O_CLOEXEC);
        if (placeholder >= 0 && placeholder != fd) {
            dup2(placeholder, fd);
            close(placeholder);
        }
    }
}

void find_standard_streams(cli_options &options) {
    options.input_from_stdin =
        operation_reads_file(options.mode) && is_standard_stream_name(options.file_path);
    options.output_to_stdout =
        (operation_writes_file(options.mode) && names_standard_output(options.file_path)) ||
        names_standard_output(options.exe_output);
}

bool standard_streams_usable(const cli_options &options) {
    if (options.output_to_stdout && options.console) {
        report_line(report_level::failure,
                    "Option -c does not go with -f - for -d or -v: the console's text would mix "
                    "with the data on standard output");
        return false;
    }
    // As compressors do: what would be written there is of no use on a screen, and what
    // would be read from there is no file.
    if (options.output_to_stdout && isatty(STDOUT_FILENO) != 0) {
        report_line(report_level::failure,
                    "Not writing binary data to a terminal: send standard output to a file or "
                    "a pipe");
        return false;
    }
    if (options.input_from_stdin && isatty(STDIN_FILENO) != 0) {
        report_line(report_level::failure,
                    "Not reading the input from a terminal: give standard input a file or a pipe");
        return false;
    }
    return true;
}

} // namespace ferrule
