#pragma once
#include <cstdint>

#include "common/outcome.h"
#include "files/byte_source.h"
#include "link/link_context.h"

namespace ferrule {

// CMD_UPLOAD of `in` whole to `address`, each block read from it as it is about to go
// (again, should the block be sent again). Returns done, link_failed (left to the caller
// to report), or failed when the input could not be read, which is said here.
outcome send_input(link_context &link, const byte_source &in, uint32_t address);

} // namespace ferrule
