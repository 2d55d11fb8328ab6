#pragma once
#include <csignal>
#include <string>

#include "run/rebuild_rules.h"

namespace ferrule {

// Watches one file for rebuilds through inotify on its directory, so that a file
// renamed onto the name, or deleted and created again, is seen as well as one written
// in place. The directory's parent is watched too: a directory removed and made again
// ("make clean", then the build) is waited for and watched anew, even while a process
// keeps the old one alive as its working directory. Closes its descriptor when it goes.
struct rebuild_watch {
    int fd = -1;
    std::string directory;  // as the path gave it, for messages
    std::string where;      // the same, absolute: what is watched
    std::string started_in; // ferrule's working directory, absolute: taken again when
                            // it was removed and made again, so relative names work
    std::string name;       // the file's name in its directory: the events looked at
    int settle_ms = DEFAULT_SETTLE_MS;
    rebuild_state state;
    int directory_wd = -1; // the directory's watch, while it is there
    int outer_wd = -1;     // its parent's, or while it is missing, the nearest ancestor's
    bool waiting = false;  // the directory went away: waiting for it to come back
    bool lost = false;     // nothing on the way to it can be watched: no more events

    rebuild_watch() = default;
    rebuild_watch(const rebuild_watch &) = delete;
    rebuild_watch &operator=(const rebuild_watch &) = delete;
    ~rebuild_watch();
};

// Starts watching `path`. Says why and returns false when its directory cannot be watched.
bool start_watch(rebuild_watch &watch, const char *path, int settle_ms);

// Takes the events that have come, without waiting. True once a rebuild has finished;
// it is then taken, so that each rebuild is answered once. A watch that was lost has
// been reported.
bool rebuild_finished(rebuild_watch &watch);

// Waits until a rebuild has finished (true), or until a stop signal sets `stop` or the
// watch is lost (false).
bool wait_for_rebuild(rebuild_watch &watch, const volatile sig_atomic_t *stop);

} // namespace ferrule
