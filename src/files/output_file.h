#pragma once
#include <cstddef>
#include <cstdint>

#include "common/outcome.h"
#include "files/file_error.h"

namespace ferrule {

// Where a run's product (a download, a VRAM image, a PS-EXE) goes.
struct output_file {
    const char *path = nullptr;   // as the user named it, for messages
    bool standard_output = false; // "-f -": standard output, which then holds nothing else
};

// Writes `data` whole to `out`: a file as replace_file writes it, or standard output as
// it stands. Returns failed, or output_closed when the reader of standard output went
// away (nothing to say: no one is left to read the rest).
outcome write_output(const output_file &out, const uint8_t *data, size_t size, file_error &error);

} // namespace ferrule
