#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "files/byte_source.h"
#include "link/link_context.h"

namespace ferrule {

// "--verify": reads back the `sent.size` bytes just uploaded from `sent` to `address` and
// compares them with `sent`, read again range by range; the first difference is reported
// (verify_failed), as is an input that can no longer be read (failed). The part that
// lies in the window where the monitor serves VRAM instead of RAM is not read back, and
// a warning says so.
outcome verify_upload(link_context &link, const byte_source &sent, uint32_t address);

} // namespace ferrule
