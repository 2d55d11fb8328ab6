#include "run/rebuild_watch.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"

namespace ferrule {

namespace {

// What touches the name, and the directory itself going away.
constexpr uint32_t WATCHED_EVENTS = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                    IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;
constexpr uint32_t DIRECTORY_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// On the parent: the directory removed or renamed away, which its own watch does not hear
// while a process still has it as its working directory. On an ancestor while it is
// missing: anything made or renamed there may be the way back.
constexpr uint32_t OUTER_EVENTS = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Room for many events at once; each is a header and a name of at most NAME_MAX.
constexpr size_t EVENT_BUFFER_SIZE = size_t{16} * 1024;

long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string parent_of(const std::string &directory) {
    const size_t slash = directory.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : directory.substr(0, slash);
}

std::string last_part(const std::string &directory) {
    const size_t slash = directory.rfind('/');
    return slash == std::string::npos ? directory : directory.substr(slash + 1);
}

// `directory` from the root, "." and ".." taken out, without a closing slash: its
// parent is then the text before its last slash, and stays right should ferrule's own
// working directory go.
std::string absolute_directory(const std::string &directory) {
    std::error_code error;
    std::string whole = std::filesystem::absolute(directory, error).lexically_normal().string();
    if (error) whole = directory;
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    return whole;
}

// The watch on the parent, or on the nearest ancestor that is there. False when none
// can be watched.
bool watch_outer(rebuild_watch &watch) {
    if (watch.outer_wd >= 0) inotify_rm_watch(watch.fd, watch.outer_wd);
    watch.outer_wd = -1;
    for (std::string at = parent_of(watch.where);; at = parent_of(at)) {
        watch.outer_wd = inotify_add_watch(watch.fd, at.c_str(), OUTER_EVENTS);
        if (watch.outer_wd >= 0) return true;
        if (at == "/") return false;
    }
}

// While the directory is missing: watched again once it is there, a file already in it
// taken as a rebuild to settle and look at; else the way back watched. The way back is
// watched first, so that a directory made in between is seen one way or the other.
void look_for_directory(rebuild_watch &watch) {
    if (!watch_outer(watch)) {
        report(report_level::failure, "Unable to watch '%s' for rebuilds: %s\n",
               watch.directory.c_str(), strerror(errno));
        watch.lost = true;
        return;
    }
    watch.directory_wd = inotify_add_watch(watch.fd, watch.where.c_str(), WATCHED_EVENTS);
    if (watch.directory_wd < 0) return;
    watch.waiting = false;
    report(report_level::note, "Directory '%s' is back: watching for rebuilds\n",
           printable(watch.directory.c_str()).c_str());
    // Working in a directory that was removed, ferrule would read a relative -f name
    // there and find nothing: the one made again under its name is taken instead.
    struct stat here {};
    if (stat(".", &here) == 0 && here.st_nlink == 0 && chdir(watch.started_in.c_str()) != 0)
        report(report_level::warning, "ferrule: unable to work in '%s' again: %s\n",
               watch.started_in.c_str(), strerror(errno));
    const std::string path = watch.where + "/" + watch.name;
    if (access(path.c_str(), F_OK) == 0) note_file_event(watch.state, IN_Q_OVERFLOW, now_ms());
}

void directory_gone(rebuild_watch &watch) {
    if (watch.directory_wd >= 0) inotify_rm_watch(watch.fd, watch.directory_wd);
    watch.directory_wd = -1;
    watch.state = rebuild_state{};
    watch.waiting = true;
    report(report_level::note, "Directory '%s' went away: waiting for it to come back\n",
           printable(watch.directory.c_str()).c_str());
    look_for_directory(watch);
}

// An event on the parent or the ancestor.
void take_outer_event(rebuild_watch &watch, const inotify_event &event) {
    if (watch.waiting) {
        look_for_directory(watch);
        return;
    }
    // Its being made is not looked at: a directory just found again is made in the
    // events still to be read.
    const bool directory_removed = (event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0 &&
                                   event.len > 0 && last_part(watch.where) == event.name;
    if (directory_removed || (event.mask & DIRECTORY_GONE) != 0) directory_gone(watch);
}

void take_event(rebuild_watch &watch, const inotify_event &event, long long now) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        // What happened is unknown: the directory looked for afresh, the file settled on.
        if (watch.waiting)
            look_for_directory(watch);
        else if (access(watch.where.c_str(), F_OK) != 0)
            directory_gone(watch);
        else
            note_file_event(watch.state, IN_Q_OVERFLOW, now);
        return;
    }
    if (event.wd == watch.outer_wd) {
        take_outer_event(watch, event);
        return;
    }
    if (event.wd != watch.directory_wd) return; // a watch given up, its last events
    if ((event.mask & DIRECTORY_GONE) != 0) {
        directory_gone(watch);
        return;
    }
    if (event.len > 0 && watch.name == event.name) note_file_event(watch.state, event.mask, now);
}

// Reads every event that has come.
void drain_events(rebuild_watch &watch) {
    alignas(inotify_event) char buffer[EVENT_BUFFER_SIZE];
    for (;;) {
        const ssize_t got = read(watch.fd, buffer, sizeof buffer);
        if (got <= 0) return; // EAGAIN: nothing more for now
        const long long now = now_ms();
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            take_event(watch, *event, now);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Whether the rebuild is finished, taking it if so.
bool take_if_finished(rebuild_watch &watch, long long now) {
    if (ms_until_rebuilt(watch.state, watch.settle_ms, now) != 0) return false;
    watch.state = rebuild_state{};
    return true;
}

} // namespace

rebuild_watch::~rebuild_watch() {
    if (fd >= 0) close(fd);
}

bool start_watch(rebuild_watch &watch, const char *path, int settle_ms) {
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    watch.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    watch.where = absolute_directory(watch.directory);
    watch.started_in = absolute_directory(".");
    watch.name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    watch.settle_ms = settle_ms;
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd >= 0)
        watch.directory_wd = inotify_add_watch(watch.fd, watch.where.c_str(), WATCHED_EVENTS);
    if (watch.directory_wd < 0) {
        report(report_level::failure, "Unable to watch '%s' for rebuilds: %s\n",
               printable(path).c_str(), strerror(errno));
        return false;
    }
    // Without the parent's watch a removal goes unseen while the directory is kept alive,
    // but the rebuilds in it are still seen.
    watch_outer(watch);
    return true;
}

bool rebuild_finished(rebuild_watch &watch) {
    drain_events(watch);
    return !watch.lost && take_if_finished(watch, now_ms());
}

bool wait_for_rebuild(rebuild_watch &watch, const volatile sig_atomic_t *stop) {
    // The stop signals are let through only inside ppoll, so that one that comes
    // between the look at `stop` and the wait still ends the wait.
    sigset_t stops;
    sigset_t before;
    stop_signal_set(stops);
    sigprocmask(SIG_BLOCK, &stops, &before);
    bool finished = false;
    for (;;) {
        if (stop != nullptr && *stop != 0) break;
        drain_events(watch);
        if (watch.lost) break;
        const long long now = now_ms();
        if (take_if_finished(watch, now)) {
            finished = true;
            break;
        }
        const long long wait = ms_until_rebuilt(watch.state, watch.settle_ms, now);
        const timespec timeout{static_cast<time_t>(wait / 1000),
                               static_cast<long>(wait % 1000) * 1000000};
        pollfd events{watch.fd, POLLIN, 0};
        ppoll(&events, 1, wait < 0 ? nullptr : &timeout, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return finished;
}

} // namespace ferrule
