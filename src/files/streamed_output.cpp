#include "files/streamed_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "files/file_io.h"
#include "files/spool_file.h"

namespace ferrule {

namespace {

// Copied out of the spool this much at a time.
constexpr size_t SPOOL_CHUNK = size_t{64} * 1024;

int write_fd(const streamed_output &s) {
    return s.spool >= 0 ? s.spool : s.file.temp.fd;
}

// The spool is ours alone: it cannot have shrunk, so an end before the size is an error.
bool read_spool(int fd, uint64_t offset, uint8_t *into, size_t size) {
    if (read_exactly(fd, offset, into, size)) return true;
    if (errno == 0) errno = EIO;
    return false;
}

// Standard output: chunk by chunk, each written whole before the next is read.
outcome copy_to_standard_output(streamed_output &s, uint64_t size, file_error &error) {
    static uint8_t chunk[SPOOL_CHUNK];
    if (size == 0) return write_output(s.out, chunk, 0, error);
    for (uint64_t at = 0; at < size;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(size - at, SPOOL_CHUNK));
        if (!read_spool(s.spool, at, chunk, length)) {
            error = errno_error();
            return FAILED;
        }
        const outcome written = write_output(s.out, chunk, length, error);
        if (!succeeded(written)) return written;
        at += length;
    }
    return DONE;
}

// A FIFO or a device, written in place as replace_file writes it, from the spool's
// pages: the kernel's file cache holds them, not the heap.
outcome copy_in_place(streamed_output &s, uint64_t size, file_error &error) {
    if (size == 0) return write_output(s.out, nullptr, 0, error);
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, s.spool, 0);
    if (mapped == MAP_FAILED) {
        error = errno_error();
        return FAILED;
    }
    const outcome written = write_output(s.out, static_cast<const uint8_t *>(mapped), size, error);
    munmap(mapped, size);
    return written;
}

// Leaves nothing behind and the earlier file as it was.
void abandon(streamed_output &s) {
    if (s.spool >= 0) close(s.spool);
    s.spool = -1;
    s.held.reset();
    discard_replacement(s.file);
}

} // namespace

void begin_streamed_output(const output_file &out, uint64_t size, streamed_output &s) {
    s.out = out;
    if (!out.standard_output) {
        if (!begin_replacement(out.path, s.file, s.failure)) return;
        if (s.file.target.kind != target_kind::special) return;
    }
    s.spool = open_spool_file();
    if (s.spool >= 0) return;
    const file_error no_spool = errno_error();
    if (!allocate_buffer(s.held, static_cast<size_t>(size))) s.failure = no_spool;
}

void write_streamed(streamed_output &s, uint64_t offset, const uint8_t *data, size_t size) {
    if (failed(s.failure)) return;
    if (s.spool < 0 && s.held != nullptr) {
        memcpy(s.held.get() + offset, data, size);
        return;
    }
    if (write_all(write_fd(s), data, size, offset)) return;
    s.failure = errno_error();
    s.spool_failed = s.spool >= 0;
}

outcome finish_streamed_output(streamed_output &s, uint64_t size, file_error &error) {
    outcome result = FAILED;
    if (failed(s.failure))
        error = s.failure;
    else if (s.held != nullptr || (s.spool < 0 && s.file.temp.fd < 0))
        result = write_output(s.out, s.held.get(), size, error);
    else if (s.spool < 0)
        result = commit_replacement(s.file, error) ? DONE : FAILED;
    else if (s.out.standard_output)
        result = copy_to_standard_output(s, size, error);
    else
        result = copy_in_place(s, size, error);
    abandon(s);
    return result;
}

streamed_output::~streamed_output() {
    abandon(*this);
}

} // namespace ferrule
