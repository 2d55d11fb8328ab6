/*
 * Escapes a C string in one pass, byte by byte, so that the original bytes stay recoverable.
 */
#include "common/printable.h"

#include <cstdio>

namespace ferrule {

std::string printable(const char *text) {
    std::string out;
    for (const char *c = text; *c != '\0'; ++c) {
        // Unsigned, so that byte 0xE9 becomes \xE9 instead of being sign-extended to a longer
        // number.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\\' || byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            // Four characters and the terminator.
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

} // namespace ferrule
