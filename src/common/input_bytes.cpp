/*
 * Reads ranges of an upload's input from whichever source backs it: the producer if set, else
 * memory when there is no fd, else the file.
 */
#include "common/input_bytes.h"

#include "common/read_exactly.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/reporter.h"

namespace ferrule {

input_bytes input_tail(const input_bytes &in, uint32_t offset) {
    input_bytes tail = in;
    // Of 100 bytes, offset 30 leaves 70; offset 100 or more leaves 0 rather than wrapping round.
    tail.size = offset < in.size ? in.size - offset : 0;
    if (in.fd >= 0 || in.produce != nullptr)
        tail.start += offset;
    else if (in.memory != nullptr)
        tail.memory += offset;
    return tail;
}

bool read_input(const input_bytes &in, uint32_t offset, uint8_t *into, uint32_t length) {
    if (in.produce != nullptr) return in.produce(in.context, in.start + offset, into, length);
    if (in.fd < 0) {
        // An empty input may have a null `memory`, which memcpy must not be given even for zero
        // bytes.
        if (length > 0) memcpy(into, in.memory + offset, length);
        return true;
    }
    return read_exactly(in.fd, in.start + offset, into, length);
}

outcome report_unreadable_input(const input_bytes &in, int error, bool mid_transfer) {
    const char *lead = mid_transfer ? "\n" : "";
    if (error == 0)
        report(report_level::failure, "%sFile '%s' shrank while it was read\n", lead, in.name);
    else
        report(report_level::failure, "%sUnable to read '%s': %s\n", lead, in.name,
               strerror(error));
    return FAILED;
}

} // namespace ferrule
