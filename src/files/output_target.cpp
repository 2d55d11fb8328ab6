#include "files/output_target.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrule {

namespace {

// As many symbolic links as the kernel follows for one name.
constexpr int MAX_LINK_HOPS = 40;

bool fail(file_error &error, int code) {
    error = {code, nullptr};
    return false;
}

// Splits `path` at its last slash into the directory, opened relative to `base_fd`, and
// the name in it. On success `dir_fd` is a new descriptor the caller closes.
bool locate(int base_fd, const std::string &path, int &dir_fd, std::string &name,
            file_error &error) {
    if (path.empty()) return fail(error, ENOENT);
    // "name/" can only be a directory: say what stands there, or that nothing does.
    if (path.back() == '/') {
        struct stat found {};
        if (fstatat(base_fd, path.c_str(), &found, 0) == 0) return fail(error, EISDIR);
        if (errno != ENOENT) return fail(error, errno);
        error = {0, "a name ending in '/' names a directory, and none is there"};
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    dir_fd = openat(base_fd, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return dir_fd >= 0 || fail(error, errno);
}

// The kernel's protected-symlinks rule. The links of the final name are followed here
// by hand, which the kernel does not see, so the rule is applied here: in a sticky
// world-writable directory (/tmp) a link is followed only when it belongs to the
// directory's owner or to this user, not to whoever else could plant it there.
bool may_follow(int dir_fd, const struct stat &link) {
    struct stat dir {};
    if (fstat(dir_fd, &dir) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((dir.st_mode & shared) != shared) return true;
    return link.st_uid == dir.st_uid || link.st_uid == geteuid();
}

// The kernel's rule for sticky directories (/tmp): only the file's owner, the
// directory's owner or root may rename another file over it.
bool may_replace(int dir_fd, const struct stat &file) {
    struct stat dir {};
    if (fstat(dir_fd, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return true;
    const uid_t user = geteuid();
    return user == 0 || user == file.st_uid || user == dir.st_uid;
}

std::optional<file_id> regular_file_id(const struct stat &info) {
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return file_id{info.st_dev, info.st_ino};
}

} // namespace

output_target::~output_target() {
    if (dir_fd >= 0) close(dir_fd);
}

bool find_output_target(const char *path, output_target &target, file_error &error) {
    if (!locate(AT_FDCWD, path, target.dir_fd, target.name, error)) return false;
    for (int hops = 0;; ++hops) {
        struct stat &found = target.found;
        if (fstatat(target.dir_fd, target.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return fail(error, errno);
            target.kind = target_kind::absent;
            return true;
        }
        if (S_ISDIR(found.st_mode)) return fail(error, EISDIR);
        if (!S_ISLNK(found.st_mode)) {
            target.kind = S_ISREG(found.st_mode) ? target_kind::regular : target_kind::special;
            return true;
        }
        if (hops == MAX_LINK_HOPS) return fail(error, ELOOP);
        if (!may_follow(target.dir_fd, found)) {
            error.text = "not following a symbolic link that another user owns in a sticky "
                         "world-writable directory";
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlinkat(target.dir_fd, target.name.c_str(), link, sizeof link);
        if (length < 0) return fail(error, errno);
        if (static_cast<size_t>(length) == sizeof link) return fail(error, ENAMETOOLONG);
        int next_dir = -1;
        std::string next_name;
        if (!locate(target.dir_fd, std::string(link, static_cast<size_t>(length)), next_dir,
                    next_name, error))
            return false;
        close(target.dir_fd);
        target.dir_fd = next_dir;
        target.name = next_name;
    }
}

bool check_output_path(const char *path, output_target &target, file_error &error) {
    if (!find_output_target(path, target, error)) return false;
    // A FIFO or device is opened as it is; anything else is created in the directory
    // (a new file, or the one renamed over the earlier file).
    if (target.kind == target_kind::special)
        return faccessat(target.dir_fd, target.name.c_str(), W_OK, AT_EACCESS) == 0 ||
               fail(error, errno);
    if (faccessat(target.dir_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return fail(error, errno);
    if (target.kind == target_kind::regular && !may_replace(target.dir_fd, target.found))
        return fail(error, EPERM);
    return true;
}

std::optional<file_id> regular_file_at(const char *path) {
    struct stat info {};
    if (stat(path, &info) != 0) return std::nullopt; // reading it will say why
    return regular_file_id(info);
}

std::optional<file_id> regular_file_open(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return regular_file_id(info);
}

output_check check_output_file(const output_file &out, std::optional<file_id> input,
                               file_error &error) {
    std::optional<file_id> written;
    if (out.standard_output) {
        written = regular_file_open(STDOUT_FILENO);
    } else {
        output_target target;
        if (!check_output_path(out.path, target, error)) return output_check::unwritable;
        if (target.kind == target_kind::regular) written = regular_file_id(target.found);
    }
    return written.has_value() && written == input ? output_check::is_input
                                                   : output_check::writable;
}

} // namespace ferrule
