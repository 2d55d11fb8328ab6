#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

// Reads `length` bytes at `offset` of the file `fd` into `into`, through short reads and
// interruptions. False when it cannot, with errno set, or 0 when the file ends first.
bool read_exactly(int fd, uint64_t offset, void *into, size_t length);

} // namespace ferrule
