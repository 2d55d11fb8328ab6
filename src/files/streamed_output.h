#pragma once
#include <cstddef>
#include <cstdint>

#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "files/file_error.h"
#include "files/output_file.h"
#include "files/replace_file.h"

namespace ferrule {

// A run's product taken as it arrives, in pieces at any offset (a piece may come again
// over the same range), and put in place whole or not at all at the end, so that its
// size never has to be held in memory.
//
// A regular file, or a new one, is written in a temporary file beside it that is renamed
// into place (replace_file's steps). Standard output, a FIFO and a device cannot take
// pieces out of order nor be taken back: the pieces go to an unnamed spool file in the
// temporary directory, copied out once all is there; into memory when there is no
// temporary directory to write in.
struct streamed_output {
    output_file out;
    replacement file;
    int spool = -1;
    malloc_buffer held; // without a spool file
    // Why the first thing that failed did; later pieces are dropped then.
    file_error failure;
    bool spool_failed = false; // it was the temporary directory that could not take them

    streamed_output() = default;
    streamed_output(const streamed_output &) = delete;
    streamed_output &operator=(const streamed_output &) = delete;
    ~streamed_output(); // abandons what was not finished
};

// Prepares `s` for `size` bytes to `out`. A failure is kept in s.failure, for finish to
// return.
void begin_streamed_output(const output_file &out, uint64_t size, streamed_output &s);

// Writes `size` bytes at `offset`, or notes why it could not.
void write_streamed(streamed_output &s, uint64_t offset, const uint8_t *data, size_t size);

// Puts the `size` bytes written in place. Returns failed, or output_closed when the
// reader of standard output went away.
outcome finish_streamed_output(streamed_output &s, uint64_t size, file_error &error);

} // namespace ferrule
