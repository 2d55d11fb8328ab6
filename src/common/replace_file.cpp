#include "common/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(std::string &error) {
    error = strerror(errno);
    return false;
}

// A symbolic link is written through, as opening the name for writing would.
std::string resolve_destination(const char *path) {
    struct stat info {};
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) != nullptr) return resolved;
    }
    return path;
}

struct file_replacement {
    std::string temp_path;
    std::string final_path;
    int fd = -1;
};

mode_t destination_mode(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void abandon_replacement(file_replacement &replacement);

bool begin_replacement(const char *path, file_replacement &replacement, std::string &error) {
    replacement.final_path = resolve_destination(path);
    struct stat info {};
    if (stat(replacement.final_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return fail(error);
    }
    replacement.temp_path = replacement.final_path + ".XXXXXX";
    replacement.fd = mkstemp(replacement.temp_path.data());
    if (replacement.fd < 0) {
        replacement.temp_path.clear();
        return fail(error);
    }
    if (fchmod(replacement.fd, destination_mode(replacement.final_path)) != 0) {
        const int saved = errno;
        abandon_replacement(replacement);
        errno = saved;
        return fail(error);
    }
    return true;
}

bool write_replacement(file_replacement &replacement, const uint8_t *data, size_t size,
                       std::string &error) {
    while (size > 0) {
        const ssize_t written = write(replacement.fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(error);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool commit_replacement(file_replacement &replacement, std::string &error) {
    if (replacement.fd >= 0) {
        const bool synced = fsync(replacement.fd) == 0;
        const int saved = errno;
        const bool closed = close(replacement.fd) == 0;
        replacement.fd = -1;
        if (!synced || !closed) {
            errno = synced ? errno : saved;
            return fail(error);
        }
    }
    if (rename(replacement.temp_path.c_str(), replacement.final_path.c_str()) != 0)
        return fail(error);
    replacement.temp_path.clear();
    return true;
}

void abandon_replacement(file_replacement &replacement) {
    if (replacement.fd >= 0) close(replacement.fd);
    replacement.fd = -1;
    if (!replacement.temp_path.empty()) unlink(replacement.temp_path.c_str());
    replacement.temp_path.clear();
}

} // namespace

bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error) {
    file_replacement replacement;
    if (!begin_replacement(path, replacement, error)) return false;
    if (write_replacement(replacement, data, size, error) && commit_replacement(replacement, error))
        return true;
    abandon_replacement(replacement);
    return false;
}
