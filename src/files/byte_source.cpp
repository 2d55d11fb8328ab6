#include "files/byte_source.h"

#include <cerrno>
#include <cstring>

#include "common/printable.h"
#include "common/reporter.h"
#include "files/file_io.h"

namespace ferrule {

byte_source source_tail(const byte_source &source, uint64_t offset) {
    byte_source tail = source;
    tail.size = offset < source.size ? source.size - offset : 0;
    if (source.fd >= 0 || source.produce != nullptr)
        tail.start += offset;
    else if (source.memory != nullptr)
        tail.memory += offset;
    return tail;
}

bool in_source(const byte_source &source, uint64_t offset, uint64_t length) {
    return offset <= source.size && length <= source.size - offset;
}

bool read_at(const byte_source &source, uint64_t offset, void *into, size_t length) {
    if (!in_source(source, offset, length)) {
        errno = 0;
        return false;
    }
    if (source.produce != nullptr)
        return source.produce(source.context, source.start + offset, static_cast<uint8_t *>(into),
                              static_cast<uint32_t>(length));
    if (source.fd < 0) {
        if (length > 0) memcpy(into, source.memory + offset, length);
        return true;
    }
    return read_exactly(source.fd, source.start + offset, into, length);
}

outcome report_unreadable_input(const byte_source &source, int error, bool mid_transfer) {
    const char *lead = mid_transfer ? "\n" : "";
    if (error == 0)
        report(report_level::failure, "%sFile '%s' shrank while it was read\n", lead,
               printable(source.name).c_str());
    else
        report(report_level::failure, "%sUnable to read '%s': %s\n", lead,
               printable(source.name).c_str(), strerror(error));
    return FAILED;
}

} // namespace ferrule
