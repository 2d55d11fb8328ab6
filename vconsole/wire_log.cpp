#include "wire_log.h"

namespace vconsole {

void WireLog::result(const char *name, int result)
{
    log_.write(std::string(name) + " " + std::to_string(result));
}

void WireLog::transfer(const char *name, long asked, int result,
                       std::span<const std::uint8_t> bytes)
{
    std::string line = std::string(name) + " " + std::to_string(asked) + " " + std::to_string(result);
    if (!bytes.empty()) line += " " + hex_bytes(bytes);
    log_.write(line);
}

} // namespace vconsole
