#include "common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "common/replace_file.h"
#include "common/reporter.h"

namespace ferrule {

namespace {

// The data goes out in one piece after the messages, however the reader takes it.
outcome write_standard_output(const uint8_t *data, size_t size, std::string &error) {
    report_flush(); // whatever was said before stays before
    // A reader that went away gives EPIPE rather than ending the run unseen, so that
    // the adapter is still closed in order.
    struct sigaction ignore {};
    struct sigaction earlier {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &earlier);
    int code = 0;
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor left non-blocking by whoever passed it is waited on.
                pollfd ready{STDOUT_FILENO, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            code = errno;
            break;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    sigaction(SIGPIPE, &earlier, nullptr);
    if (code == 0) return DONE;
    error = strerror(code);
    return code == EPIPE ? outcome{outcome_kind::output_closed} : FAILED;
}

} // namespace

outcome write_output(const output_file &out, const uint8_t *data, size_t size, std::string &error) {
    if (out.standard_output) return write_standard_output(data, size, error);
    return replace_file(out.path, data, size, error) ? DONE : FAILED;
}

} // namespace ferrule
