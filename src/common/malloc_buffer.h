#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ferrule {

// Large buffers are taken with malloc so that a failed allocation is reported
// rather than thrown.
struct free_deleter {
    void operator()(void *memory) const { free(memory); }
};
using malloc_buffer = std::unique_ptr<uint8_t, free_deleter>;

// malloc(0) may give either a null or a unique pointer; only a null for a
// non-empty request is a failure.
inline bool allocate_buffer(malloc_buffer &buffer, size_t size) {
    buffer.reset(static_cast<uint8_t *>(malloc(size)));
    return buffer != nullptr || size == 0;
}

} // namespace ferrule
