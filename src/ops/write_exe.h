#pragma once
#include <cstdint>
#include <span>

#include "common/outcome.h"
#include "files/output_file.h"

namespace ferrule {

// "--exe OUT": writes the PS-EXE that -e would run (`image`, read from `source`) into
// `out` (a file whole or not at all, or standard output), without the adapter. Says what
// it did or why it failed.
outcome write_exe(std::span<const uint8_t> image, const char *source, const output_file &out);

} // namespace ferrule
