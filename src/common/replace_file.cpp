#include "common/replace_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrule {

namespace {

// As many symbolic links as the kernel follows for one name.
constexpr int MAX_LINK_HOPS = 40;
// Short, so that it fits wherever the target's own name fits.
constexpr char TEMP_PREFIX[] = ".ferrule-";
constexpr size_t TEMP_RANDOM_CHARS = 6;
constexpr int TEMP_TRIES = 100;

bool fail(std::string &error, int code) {
    error = strerror(code);
    return false;
}

using place = replacement::place;
using target_kind = replacement::target_kind;
constexpr target_kind TARGET_ABSENT = replacement::TARGET_ABSENT;
constexpr target_kind TARGET_REGULAR = replacement::TARGET_REGULAR;
constexpr target_kind TARGET_SPECIAL = replacement::TARGET_SPECIAL;

void release(place &at) {
    if (at.dir_fd >= 0) close(at.dir_fd);
    at.dir_fd = -1;
}

// Splits `path` at its last slash; a relative path is taken from `base_fd`.
bool locate(int base_fd, const std::string &path, place &at, std::string &error) {
    if (path.empty()) return fail(error, ENOENT);
    // "dir/" names a directory, or asks for one to be created.
    if (path.back() == '/') return fail(error, EISDIR);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    at.name = slash == std::string::npos ? path : path.substr(slash + 1);
    at.dir_fd = openat(base_fd, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return at.dir_fd >= 0 || fail(error, errno);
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

// Follows the symbolic links of `path`'s final name to the name that is written, and
// says what is there now.
bool resolve(const char *path, place &target, target_kind &kind, struct stat &found,
             std::string &error) {
    if (!locate(AT_FDCWD, path, target, error)) return false;
    for (int hops = 0;; ++hops) {
        if (fstatat(target.dir_fd, target.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return fail(error, errno);
            kind = TARGET_ABSENT;
            return true;
        }
        if (S_ISDIR(found.st_mode)) return fail(error, EISDIR);
        if (!S_ISLNK(found.st_mode)) {
            kind = S_ISREG(found.st_mode) ? TARGET_REGULAR : TARGET_SPECIAL;
            return true;
        }
        if (hops == MAX_LINK_HOPS) return fail(error, ELOOP);
        if (!may_follow(target.dir_fd, found)) {
            error = "not following a symbolic link that another user owns in a sticky "
                    "world-writable directory";
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = readlinkat(target.dir_fd, target.name.c_str(), link, sizeof link);
        if (length < 0) return fail(error, errno);
        if (static_cast<size_t>(length) == sizeof link) return fail(error, ENAMETOOLONG);
        place next;
        if (!locate(target.dir_fd, std::string(link, static_cast<size_t>(length)), next, error))
            return false;
        release(target);
        target = next;
    }
}

bool write_all(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// FIFOs and devices are written in place: renaming a file over one would replace the
// node itself (as root, even /dev/null). When the name turns out to hold a regular file
// by the time it is opened, nothing is written and `now_regular` is set.
bool write_in_place(const place &target, const uint8_t *data, size_t size, struct stat &found,
                    bool &now_regular, std::string &error) {
    // A FIFO's reader that goes away gives EPIPE, reported, rather than a silent death.
    struct sigaction ignore {};
    struct sigaction earlier {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &earlier);
    const int fd =
        openat(target.dir_fd, target.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    int code = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const bool known = fstat(fd, &found) == 0;
        now_regular = known && S_ISREG(found.st_mode);
        if (!now_regular && (!known || !write_all(fd, data, size))) code = errno;
        if (close(fd) != 0 && code == 0 && !now_regular) code = errno;
    }
    sigaction(SIGPIPE, &earlier, nullptr);
    return code == 0 || fail(error, code);
}

// The signals whose default action ends the run and that a user, the system or a
// file-size limit sends: held while a temporary file exists, so that none leaves one.
sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ})
        sigaddset(&set, signal);
    return set;
}

// Creates a new, empty file under a fresh ".ferrule-XXXXXX" name in the directory.
int create_temp(int dir_fd, mode_t mode, std::string &name) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < TEMP_TRIES; ++tries) {
        uint8_t random[TEMP_RANDOM_CHARS];
        if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            // Without entropy, names only need to differ: O_EXCL keeps them safe.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^
                            (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(tries);
            for (auto &byte : random) {
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                byte = static_cast<uint8_t>(seed >> 56);
            }
        }
        name = TEMP_PREFIX;
        for (const uint8_t byte : random)
            name += alphabet[byte % (sizeof alphabet - 1)];
        const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The terminating signals that would end the run as they stand, ignoring none and
// caught by no handler: held while a temporary file exists. One that a handler only
// takes note of (the stop signals during an operation) is left to reach it.
sigset_t signals_to_hold() {
    const sigset_t candidates = held_signals();
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&candidates, signal) != 1) continue;
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_DFL)
            sigaddset(&set, signal);
    }
    return set;
}

// A new file gets 0666 less the umask, as any created file does. A replacement keeps
// the permission bits but never set-user-ID or set-group-ID: they were granted to the
// earlier content, not to this one.
bool open_temp(replacement &r, std::string &error) {
    const sigset_t held = signals_to_hold();
    sigprocmask(SIG_BLOCK, &held, &r.signals_before);
    r.holding = true;
    const bool earlier = r.kind == TARGET_REGULAR;
    r.fd = create_temp(r.target.dir_fd, earlier ? 0600 : 0666, r.temp);
    if (r.fd >= 0 && (!earlier || fchmod(r.fd, r.earlier.st_mode & 0777) == 0)) return true;
    const int code = errno;
    discard_replacement(r);
    return fail(error, code);
}

} // namespace

bool begin_replacement(const char *path, replacement &r, std::string &error) {
    target_kind kind = TARGET_ABSENT;
    if (!resolve(path, r.target, kind, r.earlier, error)) {
        release(r.target);
        return false;
    }
    r.kind = kind;
    if (kind == TARGET_SPECIAL) return true; // written in place, whole, by replace_file
    return open_temp(r, error);
}

bool commit_replacement(replacement &r, std::string &error) {
    int code = fsync(r.fd) != 0 ? errno : 0;
    if (close(r.fd) != 0 && code == 0) code = errno;
    r.fd = -1;
    if (code == 0 &&
        renameat(r.target.dir_fd, r.temp.c_str(), r.target.dir_fd, r.target.name.c_str()) != 0)
        code = errno;
    if (code == 0) r.temp.clear(); // it is the target now
    discard_replacement(r);
    return code == 0 || fail(error, code);
}

replacement::~replacement() {
    discard_replacement(*this);
}

void discard_replacement(replacement &r) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    if (!r.temp.empty()) unlinkat(r.target.dir_fd, r.temp.c_str(), 0);
    r.temp.clear();
    release(r.target);
    // Only now, with no temporary file left, may a held signal end the run.
    if (r.holding) sigprocmask(SIG_SETMASK, &r.signals_before, nullptr);
    r.holding = false;
}

bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error) {
    replacement r;
    if (!begin_replacement(path, r, error)) return false;
    if (r.kind == TARGET_SPECIAL) {
        bool now_regular = false;
        const bool ok = write_in_place(r.target, data, size, r.earlier, now_regular, error);
        if (!ok || !now_regular) {
            release(r.target);
            return ok;
        }
        r.kind = TARGET_REGULAR;
        if (!open_temp(r, error)) return false;
    }
    if (!write_all(r.fd, data, size)) {
        const int code = errno;
        discard_replacement(r);
        return fail(error, code);
    }
    return commit_replacement(r, error);
}

} // namespace ferrule
