#pragma once
#include "files/file_error.h"

namespace ferrule {

// Opens `path` for appending, as a shell's ">>" would, under the rules of the run's other
// output files (replace_file.h): a regular file is created (0666 less the umask) or
// appended to; a FIFO or a device is written in place; a directory is refused; a symbolic
// link is followed (a dangling one creates its target) only where the kernel's
// protected-symlinks rule would follow it: in a sticky world-writable directory, only a
// link owned by the directory's owner or by this user. Returns the descriptor, or -1.
int open_for_append(const char *path, file_error &error);

} // namespace ferrule
