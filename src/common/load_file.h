#pragma once
#include <cstdint>
#include <sys/types.h>

#include "common/file_descriptor.h"
#include "common/input_bytes.h"
#include "common/malloc_buffer.h"
#include "common/outcome.h"

namespace ferrule {

// Reads the regular file `path` whole into `buffer` and stores its length in `size`.
// Says why and returns refused when there is no such file (a slip on the command
// line), failed when it is there but cannot be used (unreadable, not a regular file, 2
// GiB or larger, shrank while read), and no_memory when it cannot be held.
outcome load_file(const char *path, malloc_buffer &buffer, int32_t &size);

// Standard input ("-f -", named `name` in messages) for an upload, under the same limit
// as a file, its length stored in `size`: a regular file is read where it stands, in
// `file` from `start` (its current position) on; anything else is read to its end into
// an unnamed temporary file, `file` from 0 on, or into `memory` when there is no
// temporary directory to write in. Fails as load_standard_input does.
outcome open_standard_input(const char *name, file_descriptor &file, uint64_t &start,
                            malloc_buffer &memory, int32_t &size);

// Opens the regular file `path` for reading as it goes, with the checks load_file makes
// before it reads, and stores its length in `size`, taken now and once. Returns as
// load_file does.
outcome open_input_file(const char *path, file_descriptor &file, int32_t &size);

// open_input_file in two steps, for a caller that looks at the file before it decides
// whether its length matters (an ELF file is read by its headers and segments alone):
// opens it whatever its length, stored in `file_size`; then applies load_file's limit,
// storing the length in `size`.
outcome open_input_file_any_size(const char *path, file_descriptor &file, off_t &file_size);
outcome limit_input_size(const char *path, off_t file_size, int32_t &size);

// Reads the whole of an input held open into `buffer`, as load_file reads a file.
outcome load_open_file(const input_bytes &in, malloc_buffer &buffer);

// Reads standard input ("-f -", named `name` in messages) to its end into `buffer`, under
// the same limit as a file, and stores its length in `size`. Says why and returns failed
// when it cannot be read, is cut short by an error or is too large, and no_memory when it
// cannot be held.
outcome load_standard_input(const char *name, malloc_buffer &buffer, int32_t &size);

} // namespace ferrule
