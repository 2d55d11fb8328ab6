#include "files/replace_file.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/stop_signals.h"
#include "files/file_io.h"

namespace ferrule {

namespace {

// Short, so that it fits wherever the target's own name fits.
constexpr char TEMP_PREFIX[] = ".ferrule-";
constexpr size_t TEMP_RANDOM_CHARS = 6;
constexpr int TEMP_TRIES = 100;

bool fail(file_error &error, int code) {
    error = {code, nullptr};
    return false;
}

// FIFOs and devices are written in place: renaming a file over one would replace the
// node itself (as root, even /dev/null). When the name turns out to hold a regular file
// by the time it is opened, nothing is written and `target` says so.
bool write_in_place(output_target &target, const uint8_t *data, size_t size, file_error &error) {
    const sigpipe_ignored guard; // a FIFO's reader may go away
    const int fd = no_stop_yet() ? openat(target.dir_fd, target.name.c_str(),
                                          O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
                                 : -1;
    int code = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const bool known = fstat(fd, &target.found) == 0;
        const bool now_regular = known && S_ISREG(target.found.st_mode);
        if (now_regular) target.kind = target_kind::regular;
        if (!now_regular && (!known || !write_all(fd, data, size))) code = errno;
        if (close(fd) != 0 && code == 0 && !now_regular) code = errno;
    }
    return code == 0 || fail(error, code);
}

// The signals whose default action ends the run and that a user, the system or a
// file-size limit sends, and the --max-time timer, whose second expiry ends the run:
// held while a temporary file exists, so that none leaves one.
sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGALRM})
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

// The earlier file's owner and group, as editors and rsync keep them when run as root.
// Whoever may not give a file away keeps the group where it is one of theirs; what
// cannot be kept is no reason to fail, as the file stays this user's like any they create.
bool keep_owner(int fd, const struct stat &earlier) {
    return fchown(fd, earlier.st_uid, earlier.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0;
}

// Creates the temporary file, empty and private.
bool open_temp_file(const output_target &target, temp_file &temp, file_error &error) {
    // A new file gets 0666 less the umask, as any created file does; a replacement stays
    // private until it has the earlier file's owner and permissions.
    const mode_t mode = target.kind == target_kind::regular ? 0600 : 0666;
    temp.fd = create_temp(target.dir_fd, mode, temp.name);
    if (temp.fd < 0) return fail(error, errno);
    temp.last_resort = remove_at_last_resort(target.dir_fd, temp.name.c_str());
    return true;
}

// Gives the temporary file the earlier file's owner, group and permission bits, flushes
// it to disk and renames it over the target. On failure removes it.
bool commit_temp_file(const output_target &target, temp_file &temp, file_error &error) {
    int code = 0;
    // The permission bits are kept but never set-user-ID or set-group-ID: they were granted
    // to the earlier content, not to this one. They are set after the owner, whose change
    // can clear them.
    if (target.kind == target_kind::regular) {
        keep_owner(temp.fd, target.found);
        if (fchmod(temp.fd, target.found.st_mode & 0777) != 0) code = errno;
    }
    if (code == 0 && fsync(temp.fd) != 0) code = errno;
    if (close(temp.fd) != 0 && code == 0) code = errno;
    temp.fd = -1;
    if (code == 0 &&
        renameat(target.dir_fd, temp.name.c_str(), target.dir_fd, target.name.c_str()) != 0)
        code = errno;
    if (code != 0) unlinkat(target.dir_fd, temp.name.c_str(), 0);
    forget_at_last_resort(temp.last_resort);
    temp.last_resort = -1;
    return code == 0 || fail(error, code);
}

// Closes and removes the temporary file.
void discard_temp_file(const output_target &target, temp_file &temp) {
    if (temp.fd >= 0) close(temp.fd);
    temp.fd = -1;
    unlinkat(target.dir_fd, temp.name.c_str(), 0);
    forget_at_last_resort(temp.last_resort);
    temp.last_resort = -1;
}

// Writes a temporary file beside the target and renames it into place.
bool replace_whole(const output_target &target, const uint8_t *data, size_t size,
                   file_error &error) {
    const sigset_t held = held_signals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &held, &before);
    temp_file temp;
    bool ok = open_temp_file(target, temp, error);
    if (ok && !write_all(temp.fd, data, size)) {
        ok = fail(error, errno);
        discard_temp_file(target, temp);
    }
    if (ok) ok = commit_temp_file(target, temp, error);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

// The held signals that would end the run as they stand, caught by no handler: held while
// a streamed replacement's temporary file exists. One that a handler only takes note of
// (a stop signal during an operation) is left to reach it, so that it ends the transfer.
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

} // namespace

bool replace_file(const char *path, const uint8_t *data, size_t size, file_error &error) {
    output_target target;
    if (!find_output_target(path, target, error)) return false;
    if (target.kind == target_kind::special) {
        if (!write_in_place(target, data, size, error)) return false;
        if (target.kind == target_kind::special) return true; // else a regular file by then
    }
    return replace_whole(target, data, size, error);
}

bool begin_replacement(const char *path, replacement &r, file_error &error) {
    if (!find_output_target(path, r.target, error)) return false;
    if (r.target.kind == target_kind::special) return true;
    const sigset_t held = signals_to_hold();
    sigprocmask(SIG_BLOCK, &held, &r.signals_before);
    r.holding = true;
    if (open_temp_file(r.target, r.temp, error)) return true;
    discard_replacement(r);
    return false;
}

bool commit_replacement(replacement &r, file_error &error) {
    const bool committed = commit_temp_file(r.target, r.temp, error);
    r.temp.name.clear(); // in place, or already removed
    discard_replacement(r);
    return committed;
}

replacement::~replacement() {
    discard_replacement(*this);
}

void discard_replacement(replacement &r) {
    if (r.temp.fd >= 0 || !r.temp.name.empty()) discard_temp_file(r.target, r.temp);
    r.temp.name.clear();
    // Only now, with no temporary file left, may a held signal end the run.
    if (r.holding) sigprocmask(SIG_SETMASK, &r.signals_before, nullptr);
    r.holding = false;
}

} // namespace ferrule
