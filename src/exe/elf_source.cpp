/*
 * Gives the ELF code one bounds-checked read, whether the bytes are in memory or in an open file.
 */
#include "exe/elf_source.h"

#include "common/read_exactly.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ferrule {

elf_source elf_in_memory(const uint8_t *bytes, size_t size) {
    return {-1, bytes, size};
}

elf_source elf_in_file(int fd, uint64_t size) {
    return {fd, nullptr, size};
}

bool in_source(const elf_source &source, uint64_t offset, uint64_t length) {
    // The subtraction cannot wrap once `offset` is known to be within the size; adding offset and
    // length could.
    return offset <= source.size && length <= source.size - offset;
}

bool read_at(const elf_source &source, uint64_t offset, void *into, size_t length) {
    if (!in_source(source, offset, length)) {
        // Clears any older error, which callers would otherwise report.
        errno = 0;
        return false;
    }
    if (source.fd == -1) {
        if (length > 0) memcpy(into, source.bytes + offset, length);
        return true;
    }
    return read_exactly(source.fd, offset, into, length);
}

} // namespace ferrule
