#pragma once
#include <cstdint>
#include <sys/types.h>

#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "files/byte_source.h"
#include "files/file_descriptor.h"

namespace ferrule {

// The run's input: a regular file named on the line, or standard input. Each of these
// says why it fails (file_error.h) and returns refused when there is no such file (a
// slip on the command line), failed when it is there but cannot be used (unreadable,
// not a regular file, 2 GiB or larger, shrank while read, standard input cut short by an
// error), and no_memory when it cannot be held.

// Opens the regular file `path` for reading as it goes and stores its length in `size`,
// taken now and once.
outcome open_input_file(const char *path, file_descriptor &file, int32_t &size);

// open_input_file in two steps, for a caller that looks at the file before it decides
// whether its length matters (an ELF file is read by its headers and segments alone):
// opens it whatever its length, stored in `file_size`; then applies the limit, storing
// the length in `size`.
outcome open_input_file_any_size(const char *path, file_descriptor &file, off_t &file_size);
outcome limit_input_size(const char *path, off_t file_size, int32_t &size);

// Standard input ("-f -", named `name` in messages) for an upload, under the same limit
// as a file, its length stored in `size`: a regular file is read where it stands, in
// `file` from `start` (its current position) on; anything else is read to its end into
// an unnamed temporary file, `file` from 0 on, or into `memory` when there is no
// temporary directory to write in.
outcome open_standard_input(const char *name, file_descriptor &file, uint64_t &start,
                            malloc_buffer &memory, int32_t &size);

// Reads the whole of an input held open into `buffer`.
outcome load_open_file(const byte_source &in, malloc_buffer &buffer);

} // namespace ferrule
