#include "run/rebuild_watch.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/inotify.h>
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
// Room for many events at once; each is a header and a name of at most NAME_MAX.
constexpr size_t EVENT_BUFFER_SIZE = size_t{16} * 1024;

long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void take_event(rebuild_watch &watch, const inotify_event &event, long long now) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        note_file_event(watch.state, IN_Q_OVERFLOW, now);
        return;
    }
    if ((event.mask & DIRECTORY_GONE) != 0) {
        if (!watch.lost)
            report(report_level::failure, "Directory '%s' went away: no more rebuilds to watch\n",
                   printable(watch.directory.c_str()).c_str());
        watch.lost = true;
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
    watch.name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    watch.settle_ms = settle_ms;
    watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.fd < 0 || inotify_add_watch(watch.fd, watch.directory.c_str(), WATCHED_EVENTS) < 0) {
        report(report_level::failure, "Unable to watch '%s' for rebuilds: %s\n",
               printable(path).c_str(), strerror(errno));
        return false;
    }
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
