#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/outcome.h"

namespace ferrule {

// Where a run's product (a download, a VRAM image, a PS-EXE) goes.
struct output_file {
    const char *path = nullptr;   // as the user named it, for messages
    bool standard_output = false; // "-f -": standard output, which then holds nothing else
};

// Writes `data` whole to `out`: a file as replace_file writes it, or standard output as
// it stands. Returns failed with the reason in `error`, or output_closed when the reader
// of standard output went away (nothing to say: no one is left to read the rest).
outcome write_output(const output_file &out, const uint8_t *data, size_t size, std::string &error);

} // namespace ferrule
