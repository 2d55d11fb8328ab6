/*
 * Converts between binary values and the lowercase hex text used in logs, so that tests can
 * compare the two.
 */
#include "support/hex.h"

#include <cstdio>

std::vector<uint8_t> bytes_from_hex(const std::string &hex) {
    std::vector<uint8_t> bytes;
    // Testing i + 1 also covers empty text, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string to_hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string hex8(uint32_t value) {
    // Eight digits and the terminating null.
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}
