#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrule {

// Writes `data` to the file `path` names.
//
// A regular file, or a new one, is written whole or not at all: the data goes to a
// temporary file in the same directory, is flushed to disk and renamed into place, so a
// failed write never leaves a partial file and never destroys the earlier one. The new
// file keeps the earlier one's permission bits except set-user-ID and set-group-ID (or
// gets 0666 less the umask). SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ and SIGALRM are held
// while the temporary file exists and act once it is gone.
//
// A FIFO or a device is opened and written in place, as a shell redirection would.
//
// A symbolic link is written through (a dangling one creates its target), but only where
// the kernel's protected-symlinks rule lets it be followed: in a sticky world-writable
// directory, only a link owned by the directory's owner or by this user.
//
// On failure returns false with the reason in `error`.
bool replace_file(const char *path, const uint8_t *data, size_t size, std::string &error);

} // namespace ferrule
