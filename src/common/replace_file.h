#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace ferrule {

// Writes `data` to the file `path` names.
//
// A regular file, or a new one, is written whole or not at all: the data goes to a
// temporary file in the same directory, is flushed to disk and renamed into place, so a
// failed write never leaves a partial file and never destroys the earlier one. The new
// file keeps the earlier one's permission bits except set-user-ID and set-group-ID (or
// gets 0666 less the umask). SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ are held while
// the temporary file exists and act once it is gone.
//
// A FIFO or a device is opened and written in place, as a shell redirection would.
//
// A symbolic link is written through (a dangling one creates its target), but only where
// the kernel's protected-symlinks rule lets it be followed: in a sticky world-writable
// directory, only a link owned by the directory's owner or by this user.
//
// On failure returns false with the reason in `error`.
bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error);

// replace_file in steps, for data that arrives piece by piece: begin_replacement opens
// the temporary file (`fd`, written at any offset), commit_replacement flushes it and
// renames it into place, discard_replacement removes it. Each step after a successful
// begin ends in commit or discard. A FIFO or a device (`kind` TARGET_SPECIAL) gets no
// temporary file: its data goes whole through replace_file once it is all there.
// Terminating signals that no handler catches are held from begin to the end.
struct replacement {
    // A name as the directory it is in (held open, so that nothing moved in between
    // changes where the file goes) and its last component.
    struct place {
        int dir_fd = -1;
        std::string name;
    };
    enum target_kind { TARGET_ABSENT, TARGET_REGULAR, TARGET_SPECIAL };

    int fd = -1;
    target_kind kind = TARGET_ABSENT;
    place target;
    struct stat earlier {}; // the file being replaced, for TARGET_REGULAR
    std::string temp;       // the temporary file's name, while it exists
    sigset_t signals_before{};
    bool holding = false;

    replacement() = default;
    replacement(const replacement &) = delete;
    replacement &operator=(const replacement &) = delete;
    ~replacement(); // discards what was neither committed nor discarded
};
bool begin_replacement(const char *path, replacement &r, std::string &error);
bool commit_replacement(replacement &r, std::string &error);
void discard_replacement(replacement &r);

} // namespace ferrule
