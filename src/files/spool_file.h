#pragma once

namespace ferrule {

// An unnamed file in the temporary directory ($TMPDIR, or /tmp), open for reading and
// writing: gone with the process, however it ends. Holds what has to be kept whole
// without being kept in memory. Returns the descriptor, or -1 with errno.
int open_spool_file();

// The directory open_spool_file writes in, to name when it fills up.
const char *spool_directory();

} // namespace ferrule
