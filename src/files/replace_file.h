#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_error.h"
#include "files/output_target.h"

namespace ferrule {

// Writes `data` to the file `path` names.
//
// A regular file, or a new one, is written whole or not at all: the data goes to a
// temporary file in the same directory, is flushed to disk and renamed into place, so a
// failed write never leaves a partial file and never destroys the earlier one. A new
// file gets 0666 less the umask. A replacement keeps the earlier file's owner and group
// where this user may give them (root may; others keep the group if it is one of
// theirs) and its permission bits except set-user-ID and set-group-ID. SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGXFSZ and SIGALRM are held while the temporary file exists and act
// once it is gone.
//
// A FIFO or a device is opened and written in place, as a shell redirection would.
//
// A symbolic link is written through (a dangling one creates its target), but only where
// the kernel's protected-symlinks rule lets it be followed (find_output_target).
bool replace_file(const char *path, const uint8_t *data, size_t size, file_error &error);

// The temporary file a whole replacement is written in, beside the target (a regular
// file or absent), then renamed into place or removed.
struct temp_file {
    int fd = -1;
    std::string name;     // in the target's directory
    int last_resort = -1; // its slot for the --max-time last resort, if it has one
};

// A whole replacement for data that arrives piece by piece, at any offset and again:
// begin_replacement finds the target and, unless it is a FIFO or a device
// (target.kind special, whose data goes whole through replace_file once it is all
// there), opens the temporary file (temp.fd); commit_replacement puts it in place,
// discard_replacement removes it. Each step after a successful begin ends in commit or
// discard. The terminating signals that no handler catches are held from begin to the
// end; the stop signals, caught during an operation, end it in order instead.
struct replacement {
    output_target target;
    temp_file temp;
    sigset_t signals_before{};
    bool holding = false;

    replacement() = default;
    replacement(const replacement &) = delete;
    replacement &operator=(const replacement &) = delete;
    ~replacement(); // discards what was neither committed nor discarded
};
bool begin_replacement(const char *path, replacement &r, file_error &error);
bool commit_replacement(replacement &r, file_error &error);
void discard_replacement(replacement &r);

} // namespace ferrule
