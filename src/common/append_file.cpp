#include "common/append_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrule {

namespace {

// As many symbolic links as the kernel follows for one name.
constexpr int MAX_LINK_HOPS = 40;

int fail(std::string &error, int code) {
    error = strerror(code);
    return -1;
}

// The directory a name is in, held open so that nothing moved in between changes where
// the file is, and its last component.
struct place {
    int dir_fd = -1;
    std::string name;

    place() = default;
    place(const place &) = delete;
    place &operator=(const place &) = delete;
    ~place() {
        if (dir_fd >= 0) close(dir_fd);
    }
};

bool locate(int base_fd, const std::string &path, place &at) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int dir_fd = openat(base_fd, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return false;
    if (at.dir_fd >= 0) close(at.dir_fd);
    at.dir_fd = dir_fd;
    at.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

// The kernel's protected-symlinks rule, applied here because the links are followed by
// hand: in a sticky world-writable directory (/tmp) a link is followed only when it
// belongs to the directory's owner or to this user.
bool may_follow(int dir_fd, const struct stat &link) {
    struct stat dir {};
    if (fstat(dir_fd, &dir) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((dir.st_mode & shared) != shared) return true;
    return link.st_uid == dir.st_uid || link.st_uid == geteuid();
}

} // namespace

int open_for_append(const char *path, std::string &error) {
    place at;
    if (!locate(AT_FDCWD, path, at)) return fail(error, errno);
    for (int hops = 0;; ++hops) {
        struct stat found {};
        const bool exists = fstatat(at.dir_fd, at.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return fail(error, errno);
        if (exists && S_ISDIR(found.st_mode)) return fail(error, EISDIR);
        if (!exists || !S_ISLNK(found.st_mode)) break;
        if (hops == MAX_LINK_HOPS) return fail(error, ELOOP);
        if (!may_follow(at.dir_fd, found)) {
            error = "not following a symbolic link that another user owns in a sticky "
                    "world-writable directory";
            return -1;
        }
        char link[PATH_MAX];
        const ssize_t length = readlinkat(at.dir_fd, at.name.c_str(), link, sizeof link);
        if (length < 0) return fail(error, errno);
        if (static_cast<size_t>(length) == sizeof link) return fail(error, ENAMETOOLONG);
        if (!locate(at.dir_fd, std::string(link, static_cast<size_t>(length)), at))
            return fail(error, errno);
    }
    // O_NOFOLLOW: a link put in place since it was looked at is refused, not followed.
    const int fd = openat(at.dir_fd, at.name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error, errno);
    return fd;
}

} // namespace ferrule
