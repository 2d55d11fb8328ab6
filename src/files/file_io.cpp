#include "files/file_io.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace ferrule {

bool read_exactly(int fd, uint64_t offset, void *into, size_t length) {
    auto *out = static_cast<uint8_t *>(into);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = 0;
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const void *data, size_t size, std::optional<uint64_t> offset) {
    const auto *in = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t written = offset.has_value()
                                    ? pwrite(fd, in, size, static_cast<off_t>(*offset))
                                    : write(fd, in, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        in += written;
        size -= static_cast<size_t>(written);
        if (offset.has_value()) *offset += static_cast<uint64_t>(written);
    }
    return true;
}

sigpipe_ignored::sigpipe_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &earlier_);
}

sigpipe_ignored::~sigpipe_ignored() {
    sigaction(SIGPIPE, &earlier_, nullptr);
}

} // namespace ferrule
