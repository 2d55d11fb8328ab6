#include "common/load_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/reporter.h"

namespace ferrule {

namespace {

// Lengths travel as signed 32-bit values: from 2 GiB on a file cannot be sent.
constexpr off_t LARGEST_FILE = INT32_MAX;

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "directory";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISSOCK(mode)) return "socket";
    return "special file";
}

outcome refuse_unreadable(const char *path, int error) {
    if (error == ENOENT || error == ENOTDIR) {
        report(report_level::failure, "File '%s' not found !\n", path);
        return REFUSED;
    }
    report(report_level::failure, "Unable to read '%s': %s\n", path, strerror(error));
    return FAILED;
}

outcome refuse_kind(const char *path, mode_t mode) {
    report(report_level::failure, "File '%s' is not a regular file (%s)\n", path, kind_of(mode));
    return FAILED;
}

// Reads exactly `size` bytes. A file that shrank meanwhile fails with errno 0: the
// rest of the buffer was never read and must not be sent.
bool read_whole(int fd, uint8_t *into, size_t size) {
    while (size > 0) {
        const ssize_t got = read(fd, into, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = 0;
            return false;
        }
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

outcome load_file(const char *path, malloc_buffer &buffer, int32_t &size) {
    // Looked at before it is opened: opening a device can act on it, and opening a
    // FIFO waits for a writer.
    struct stat info {};
    if (stat(path, &info) != 0) return refuse_unreadable(path, errno);
    if (!S_ISREG(info.st_mode)) return refuse_kind(path, info.st_mode);
    // Should the name have been replaced since, O_NONBLOCK keeps a FIFO from waiting
    // and the second look refuses it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse_unreadable(path, errno);
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return refuse_unreadable(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return refuse_kind(path, info.st_mode);
    }
    if (info.st_size > LARGEST_FILE) {
        close(fd);
        report(report_level::failure,
               "File '%s' is too large: %lld bytes, at most %lld can be sent\n", path,
               static_cast<long long>(info.st_size), static_cast<long long>(LARGEST_FILE));
        return FAILED;
    }
    size = static_cast<int32_t>(info.st_size);
    if (!allocate_buffer(buffer, static_cast<size_t>(size))) {
        close(fd);
        report(report_level::failure, "Memory Allocation Error for file '%s' of size %d\n", path,
               size);
        return NO_MEMORY;
    }
    const bool complete = read_whole(fd, buffer.get(), static_cast<size_t>(size));
    const int error = errno;
    close(fd);
    if (!complete) {
        buffer.reset();
        if (error != 0) return refuse_unreadable(path, error);
        report(report_level::failure, "File '%s' shrank while it was read\n", path);
        return FAILED;
    }
    return DONE;
}

} // namespace ferrule
