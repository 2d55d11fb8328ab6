#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "link/link_context.h"

namespace ferrule {

// "--verify": reads back the `size` bytes just uploaded to `address` and compares them
// with `sent`; the first difference is reported (verify_failed). The part that lies in
// the window where the monitor serves VRAM instead of RAM is not read back, and a
// warning says so.
outcome verify_upload(link_context &link, const uint8_t *sent, uint32_t address, uint32_t size);

} // namespace ferrule
