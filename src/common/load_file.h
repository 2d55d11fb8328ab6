#pragma once
#include <cstdint>
#include <sys/types.h>

#include "common/malloc_buffer.h"
#include "common/outcome.h"

namespace ferrule {

// Reads the regular file `path` whole into `buffer` and stores its length in `size`.
// Says why and returns refused when there is no such file (a slip on the command
// line), failed when it is there but cannot be used (unreadable, not a regular file, 2
// GiB or larger, shrank while read), and no_memory when it cannot be held.
outcome load_file(const char *path, malloc_buffer &buffer, int32_t &size);

// load_file in two steps, for a caller that looks at the file before reading it whole:
// opens the regular file `path` into `fd` (the caller closes it) and stores its length
// in `size`, whatever it is; says why and returns as load_file when it cannot.
outcome open_input_file(const char *path, int &fd, off_t &size);
// Reads the file open_input_file opened, from its start, as load_file does.
outcome load_opened_file(const char *path, int fd, off_t file_size, malloc_buffer &buffer,
                         int32_t &size);

// Reads standard input ("-f -", named `name` in messages) to its end into `buffer`, under
// the same limit as a file, and stores its length in `size`. Says why and returns failed
// when it cannot be read, is cut short by an error or is too large, and no_memory when it
// cannot be held.
outcome load_standard_input(const char *name, malloc_buffer &buffer, int32_t &size);

} // namespace ferrule
