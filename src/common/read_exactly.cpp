/*
 * Loops over pread, which leaves the descriptor's own file position unmoved, until the whole
 * length has arrived.
 */
#include "common/read_exactly.h"

#include <cerrno>
#include <unistd.h>

namespace ferrule {

bool read_exactly(int fd, uint64_t offset, void *into, size_t length) {
    auto *out = static_cast<uint8_t *>(into);
    while (length > 0) {
        const ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file is no error to pread, so a stale errno is cleared here.
            if (got == 0) errno = 0;
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace ferrule
