/*
 * Builds each record in full, its fields parted by single spaces, before handing it to the log in
 * one write.
 */
#include "wire_log.h"

namespace vconsole {

void WireLog::result(const char *name, int result) {
    // No space is added here, so a non-empty prefix must end in its own.
    std::string line = prefix_ + name;
    line += ' ';
    line += std::to_string(result);
    log_.write(line);
}

void WireLog::value(const char *name, long value, int result) {
    std::string line = prefix_ + name;
    line += ' ';
    line += std::to_string(value);
    line += ' ';
    line += std::to_string(result);
    log_.write(line);
}

void WireLog::transfer(const char *name, long asked, int result,
                       std::span<const std::uint8_t> bytes) {
    // Appended piece by piece: GCC 12 sees a false overlap (-Wrestrict) in chained operator+.
    std::string line = prefix_ + name;
    line += ' ';
    line += std::to_string(asked);
    line += ' ';
    line += std::to_string(result);
    // The space belongs to the hex field: asked 64, result 0 and no bytes ends in `64 0`, with
    // nothing trailing.
    if (!bytes.empty()) {
        line += ' ';
        line += hex_bytes(bytes);
    }
    log_.write(line);
}

} // namespace vconsole
