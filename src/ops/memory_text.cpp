#include "ops/memory_text.h"

#include <cstdio>

namespace ferrule {

namespace {

constexpr size_t DUMP_LINE_BYTES = 16;
constexpr size_t DUMP_GROUP_BYTES = 8;

void append_hex(std::string &text, const char *format, uint32_t value) {
    char digits[16];
    snprintf(digits, sizeof digits, format, value);
    text += digits;
}

} // namespace

std::string hex_dump(uint32_t address, const uint8_t *bytes, size_t count) {
    std::string text;
    for (size_t line = 0; line < count; line += DUMP_LINE_BYTES) {
        append_hex(text, "%08x ", address + static_cast<uint32_t>(line));
        std::string shown = "|";
        for (size_t i = 0; i < DUMP_LINE_BYTES; ++i) {
            if (i % DUMP_GROUP_BYTES == 0) text += ' ';
            if (line + i >= count) {
                text += "   ";
                continue;
            }
            const uint8_t byte = bytes[line + i];
            append_hex(text, "%02x ", byte);
            shown += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        text += ' ' + shown + "|\n";
    }
    return text;
}

std::string value_lines(uint32_t address, const uint8_t *bytes, size_t count, value_width width) {
    const auto size = static_cast<size_t>(width);
    const char *format = size == 1 ? "0x%02x\n" : size == 2 ? "0x%04x\n" : "0x%08x\n";
    std::string text;
    for (size_t at = 0; at + size <= count; at += size) {
        uint32_t value = 0;
        for (size_t i = size; i > 0; --i)
            value = value << 8 | bytes[at + i - 1];
        append_hex(text, "0x%08x: ", address + static_cast<uint32_t>(at));
        append_hex(text, format, value);
    }
    return text;
}

std::string byte_pairs(const uint8_t *bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        append_hex(text, " %02x", bytes[i]);
    return text;
}

} // namespace ferrule
