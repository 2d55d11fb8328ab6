#include "files/output_file.h"

#include <cerrno>
#include <unistd.h>

#include "common/reporter.h"
#include "files/file_io.h"
#include "files/replace_file.h"

namespace ferrule {

namespace {

// The data goes out in one piece after the messages, however the reader takes it.
outcome write_standard_output(const uint8_t *data, size_t size, file_error &error) {
    report_flush(); // whatever was said before stays before
    // Ignored, so that the adapter is still closed in order when the reader went away.
    const sigpipe_ignored guard;
    if (write_all(STDOUT_FILENO, data, size)) return DONE;
    error = errno_error();
    return error.code == EPIPE ? outcome{outcome_kind::output_closed} : FAILED;
}

} // namespace

outcome write_output(const output_file &out, const uint8_t *data, size_t size, file_error &error) {
    if (out.standard_output) return write_standard_output(data, size, error);
    return replace_file(out.path, data, size, error) ? DONE : FAILED;
}

} // namespace ferrule
