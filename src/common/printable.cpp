#include "common/printable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ferrule {

namespace {

void append_hex(std::string &out, unsigned char byte, const char *form) {
    char escaped[12];
    snprintf(escaped, sizeof escaped, form, byte);
    out += escaped;
}

// The length of the valid UTF-8 sequence that starts `text` (1 to 4), or 0 when it is
// none: a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short.
size_t utf8_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    // U+FFFE and U+FFFF are no characters, and XML may not hold them.
    if (code == 0xFFFE || code == 0xFFFF) return 0;
    // C1 controls are controls, whatever their encoding.
    if (code >= 0x80 && code < 0xA0) return 0;
    return length;
}

// Calls `take` for each piece of `text`: a valid UTF-8 character (`character` true), or
// one byte that is none.
template <typename Take> void each_character(std::string_view text, Take take) {
    while (!text.empty()) {
        const size_t length = utf8_length(text);
        take(text.substr(0, length == 0 ? 1 : length), length != 0);
        text.remove_prefix(length == 0 ? 1 : length);
    }
}

bool shell_safe(const char *word) {
    if (*word == '\0') return false;
    for (const char *c = word; *c != '\0'; ++c)
        if (strchr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_",
                   *c) == nullptr)
            return false;
    return true;
}

} // namespace

std::string printable(const char *text) {
    std::string out;
    for (const char *c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\\' || byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            append_hex(out, byte, "\\x%02X");
        }
    }
    return out;
}

std::string log_escaped(std::string_view text) {
    return escaped_text(text, text_escapes::log);
}

std::string escaped_text(std::string_view text, text_escapes escapes) {
    const bool log = escapes == text_escapes::log;
    std::string out;
    each_character(text, [&](std::string_view piece, bool character) {
        const auto byte = static_cast<unsigned char>(piece[0]);
        const bool kept_layout = !log && (byte == '\n' || byte == '\t' || byte == '\r');
        if (byte == '\\' && log)
            out += "\\\\";
        else if (!kept_layout && (!character || byte < 0x20 || byte == 0x7F))
            append_hex(out, byte, "\\x%02x");
        else
            out += piece;
    });
    return out;
}

std::string quoted_command_line(int argc, const char *const *argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        if (shell_safe(argv[i])) {
            line += argv[i];
            continue;
        }
        line += '\'';
        each_character(argv[i], [&](std::string_view piece, bool character) {
            const auto byte = static_cast<unsigned char>(piece[0]);
            if (byte == '\'')
                line += "'\\''";
            else if (!character || byte < 0x20 || byte == 0x7F)
                // Out of the quotes for a $'...' piece, which names the byte.
                append_hex(line, byte, "'$'\\x%02x''");
            else
                line += piece;
        });
        line += '\'';
    }
    return line;
}

} // namespace ferrule
