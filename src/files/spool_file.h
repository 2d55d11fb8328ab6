#pragma once

namespace ferrule {

// An unnamed file in the temporary directory ($TMPDIR, or /tmp), open for reading and
// writing: gone with the process, however it ends. Holds what has to be kept whole
// without being kept in memory. Returns the descriptor, or -1 with errno.
int open_spool_file();

} // namespace ferrule
