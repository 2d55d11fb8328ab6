/*
 * Moves the console's RAM, VRAM, flash and exec header between memory and files in one directory.
 * The three regions go through load_region and save_region, which share the region's file_whole
 * flag: loading sets it when the file has exactly the region's size, and saving then writes the
 * dirty range alone. The header has no such range and is written in full. Failures are reported on
 * stderr and not returned to the caller.
 */
#include "state_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vconsole {

namespace {

// Reads errno, so callers report a failure before they close the descriptor, which could change
// it.
void complain(const std::string &what, const std::string &path) {
    std::fprintf(stderr, "vconsole: cannot %s %s: %s\n", what.c_str(), path.c_str(),
                 std::strerror(errno));
}

// Reads up to out.size() bytes; returns the file's size, or -1 when it is absent.
long long read_file_into(const std::string &path, std::uint8_t *out, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) complain("read", path);
        return -1;
    }
    struct stat st {};
    // The bytes are still read, but a size of 0 makes load_region take the file as not whole, so
    // the next save rewrites it.
    if (::fstat(fd, &st) != 0) st.st_size = 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return st.st_size;
}

// pwrite may take fewer bytes than asked, so data, at and size advance together until nothing is
// left.
bool write_all_at(int fd, const std::uint8_t *data, std::size_t size, std::size_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        at += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void load_region(const std::string &path, Region &region) {
    const long long size = read_file_into(path, region.bytes.data(), region.bytes.size());
    if (size < 0) return;
    region.file_whole = static_cast<unsigned long long>(size) == region.bytes.size();
    if (!region.file_whole)
        std::fprintf(stderr, "vconsole: %s holds %lld bytes, not %zu; using what is there\n",
                     path.c_str(), size, region.bytes.size());
}

void save_region(const std::string &path, Region &region) {
    if (!region.dirty()) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        complain("write", path);
        return;
    }
    // Dirty bytes 0x100 up to but not including 0x110 of a whole file cost one 16-byte write at
    // offset 0x100. Any other file gets the entire region from offset 0.
    const std::size_t lo = region.file_whole ? region.dirty_lo : 0;
    const std::size_t hi = region.file_whole ? region.dirty_hi : region.bytes.size();
    bool ok = write_all_at(fd, region.bytes.data() + lo, hi - lo, lo);
    // Cuts off what a longer file held past the region's end.
    if (ok && !region.file_whole) ok = ::ftruncate(fd, static_cast<off_t>(hi)) == 0;
    if (!ok) complain("write", path);
    ::close(fd);
    // After a failure the range stays dirty, so the next save tries it again.
    if (ok) {
        region.file_whole = true;
        region.clean();
    }
}

} // namespace

void load_state(const std::string &dir, ConsoleState &state) {
    if (dir.empty()) return;
    load_region(dir + "/ram.bin", state.ram);
    load_region(dir + "/vram.bin", state.vram);
    load_region(dir + "/flash.bin", state.flash);
    std::array<std::uint8_t, exec_header_size> header{};
    const std::string path = dir + "/exec_header.bin";
    // The result is the file's size, not the count read, so a longer file is ignored just as a
    // shorter one is.
    if (read_file_into(path, header.data(), header.size()) == exec_header_size) {
        state.exec_header = header;
        state.has_exec_header = true;
    }
}

void save_state(const std::string &dir, ConsoleState &state) {
    if (dir.empty()) {
        // Nothing to write to: forget the changes so they are not retried.
        state.ram.clean();
        state.vram.clean();
        state.flash.clean();
        state.exec_header_dirty = false;
        return;
    }
    save_region(dir + "/ram.bin", state.ram);
    save_region(dir + "/vram.bin", state.vram);
    save_region(dir + "/flash.bin", state.flash);
    if (state.exec_header_dirty) {
        const std::string path = dir + "/exec_header.bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !write_all_at(fd, state.exec_header.data(), exec_header_size, 0))
            complain("write", path);
        if (fd >= 0) ::close(fd);
        state.exec_header_dirty = false;
    }
}

} // namespace vconsole
