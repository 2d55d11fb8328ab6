#include "files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/printable.h"
#include "common/reporter.h"
#include "files/file_io.h"
#include "files/spool_file.h"

namespace ferrule {

namespace {

// Lengths travel as signed 32-bit values: from 2 GiB on a file cannot be sent.
constexpr off_t LARGEST_FILE = INT32_MAX;
// Standard input's first buffer, doubled as it fills; a regular file gets its size.
constexpr size_t FIRST_INPUT_CAPACITY = size_t{64} * 1024;
// Read once the buffer is full, to tell its end from more to come.
constexpr size_t PROBE_SIZE = 4096;
// Standard input goes into its spool file this much at a time.
constexpr size_t SPOOL_CHUNK = size_t{64} * 1024;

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
        report(report_level::failure, "File '%s' not found !\n", printable(path).c_str());
        return REFUSED;
    }
    report(report_level::failure, "Unable to read '%s': %s\n", printable(path).c_str(),
           strerror(error));
    return FAILED;
}

outcome refuse_too_large(const char *path, long long size, bool more_than) {
    report(report_level::failure,
           "File '%s' is too large: %s%lld bytes, at most %lld can be sent\n",
           printable(path).c_str(), more_than ? "more than " : "", size,
           static_cast<long long>(LARGEST_FILE));
    return FAILED;
}

outcome refuse_no_memory(const char *path, size_t size) {
    report(report_level::failure, "Memory Allocation Error for file '%s' of size %d\n",
           printable(path).c_str(),
           static_cast<int32_t>(std::min(size, static_cast<size_t>(LARGEST_FILE))));
    return NO_MEMORY;
}

outcome refuse_kind(const char *path, mode_t mode) {
    report(report_level::failure, "File '%s' is not a regular file (%s)\n", printable(path).c_str(),
           kind_of(mode));
    return FAILED;
}

// Standard input that fails after some bytes came was cut short: what came cannot be
// trusted to be all there is.
outcome refuse_standard_input(int error, size_t got) {
    if (got == 0)
        report(report_level::failure, "Unable to read standard input: %s\n", strerror(error));
    else
        report(report_level::failure, "Standard input was cut short after %zu bytes: %s\n", got,
               strerror(error));
    return FAILED;
}

// One read of standard input: bytes, 0 at its end, or -1 with errno.
ssize_t read_some_input(uint8_t *into, size_t room) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, into, room);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // A descriptor left non-blocking by whoever passed it is waited on.
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        poll(&ready, 1, -1);
    }
}

bool grow_buffer(malloc_buffer &buffer, size_t size) {
    void *grown = realloc(buffer.get(), size);
    if (grown == nullptr) return false;
    static_cast<void>(buffer.release()); // realloc has taken it over
    buffer.reset(static_cast<uint8_t *>(grown));
    return true;
}

// The next piece of standard input after `total` bytes into `into`, its length in `got`:
// 0 at its end. Refuses an error and a piece that takes it past the limit.
outcome read_piece(const char *name, uint8_t *into, size_t room, size_t total, size_t &got) {
    const ssize_t read = read_some_input(into, room);
    if (read < 0) return refuse_standard_input(errno, total);
    got = static_cast<size_t>(read);
    if (total + got > static_cast<size_t>(LARGEST_FILE))
        return refuse_too_large(name, LARGEST_FILE, true);
    return DONE;
}

// Standard input, which is no regular file, to its end into `buffer`, its length in
// `size`.
outcome read_standard_input(const char *name, malloc_buffer &buffer, int32_t &size) {
    size_t capacity = FIRST_INPUT_CAPACITY;
    if (!allocate_buffer(buffer, capacity)) return refuse_no_memory(name, capacity);
    size_t total = 0;
    for (;;) {
        // Full: only more to come makes the buffer grow.
        const bool full = total == capacity;
        uint8_t probe[PROBE_SIZE];
        size_t got = 0;
        const outcome read =
            full ? read_piece(name, probe, sizeof probe, total, got)
                 : read_piece(name, buffer.get() + total, capacity - total, total, got);
        if (!succeeded(read)) return read;
        if (got == 0) break;
        if (full) {
            capacity =
                std::min(std::max(2 * capacity, total + got), static_cast<size_t>(LARGEST_FILE));
            if (!grow_buffer(buffer, capacity)) return refuse_no_memory(name, capacity);
            memcpy(buffer.get() + total, probe, got);
        }
        total += got;
    }
    size = static_cast<int32_t>(total);
    return DONE;
}

// A pipe's length is known only at its end, and goes into the frame before its first
// byte: it is read to its end into `spool`, under the same limit as a file.
outcome spool_standard_input(const char *name, int spool, int32_t &size) {
    uint8_t chunk[SPOOL_CHUNK];
    size_t total = 0;
    for (;;) {
        size_t got = 0;
        const outcome read = read_piece(name, chunk, sizeof chunk, total, got);
        if (!succeeded(read)) return read;
        if (got == 0) break;
        if (!write_all(spool, chunk, got, total)) {
            report(report_level::failure,
                   "Unable to hold standard input in the temporary directory '%s': %s\n",
                   printable(spool_directory()).c_str(), strerror(errno));
            return FAILED;
        }
        total += got;
    }
    size = static_cast<int32_t>(total);
    return DONE;
}

} // namespace

outcome open_standard_input(const char *name, file_descriptor &file, uint64_t &start,
                            malloc_buffer &memory, int32_t &size) {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) return refuse_standard_input(errno, 0);
    if (S_ISREG(info.st_mode)) {
        // Read from where the descriptor stands, as a shell's "<" leaves it at the start.
        const off_t at = std::max(lseek(STDIN_FILENO, 0, SEEK_CUR), off_t{0});
        const off_t left = std::max(info.st_size - at, off_t{0});
        if (left > LARGEST_FILE) return refuse_too_large(name, left, false);
        file.reset(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
        if (file.get() < 0) return refuse_standard_input(errno, 0);
        start = static_cast<uint64_t>(at);
        size = static_cast<int32_t>(left);
        return DONE;
    }
    file.reset(open_spool_file());
    // Without a temporary directory to write in, it is held in memory instead.
    if (file.get() < 0) {
        const outcome loaded = read_standard_input(name, memory, size);
        if (!succeeded(loaded)) memory.reset(); // nothing half-read is ever sent
        return loaded;
    }
    start = 0;
    const outcome spooled = spool_standard_input(name, file.get(), size);
    if (!succeeded(spooled)) file.reset();
    return spooled;
}

outcome open_input_file_any_size(const char *path, file_descriptor &file, off_t &file_size) {
    // Looked at before it is opened: opening a device can act on it, and opening a
    // FIFO waits for a writer.
    struct stat info {};
    if (stat(path, &info) != 0) return refuse_unreadable(path, errno);
    if (!S_ISREG(info.st_mode)) return refuse_kind(path, info.st_mode);
    // Should the name have been replaced since, O_NONBLOCK keeps a FIFO from waiting
    // and the second look refuses it.
    file_descriptor opened(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened.get() < 0) return refuse_unreadable(path, errno);
    if (fstat(opened.get(), &info) != 0) return refuse_unreadable(path, errno);
    if (!S_ISREG(info.st_mode)) return refuse_kind(path, info.st_mode);
    file_size = info.st_size;
    file.reset(opened.release());
    return DONE;
}

outcome limit_input_size(const char *path, off_t file_size, int32_t &size) {
    if (file_size > LARGEST_FILE) return refuse_too_large(path, file_size, false);
    size = static_cast<int32_t>(file_size);
    return DONE;
}

outcome open_input_file(const char *path, file_descriptor &file, int32_t &size) {
    off_t file_size = 0;
    const outcome opened = open_input_file_any_size(path, file, file_size);
    if (!succeeded(opened)) return opened;
    const outcome limited = limit_input_size(path, file_size, size);
    if (!succeeded(limited)) file.reset();
    return limited;
}

outcome load_open_file(const byte_source &in, malloc_buffer &buffer) {
    if (!allocate_buffer(buffer, in.size)) return refuse_no_memory(in.name, in.size);
    if (!read_at(in, 0, buffer.get(), in.size)) {
        const int error = errno;
        buffer.reset();
        if (error != 0) return refuse_unreadable(in.name, error);
        return report_unreadable_input(in, 0, false);
    }
    return DONE;
}

} // namespace ferrule
