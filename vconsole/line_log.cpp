/*
 * Appends lines to a log file opened on first use, and renders bytes and words as lowercase hex.
 */
#include "line_log.h"

#include <cerrno>
#include <cstring>

namespace vconsole {

LineLog::~LineLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void LineLog::write(const std::string &line) {
    if (path_.empty() || failed_) return;
    if (file_ == nullptr) {
        file_ = std::fopen(path_.c_str(), "a");
        if (file_ == nullptr) {
            std::fprintf(stderr, "vconsole: cannot append to %s: %s\n", path_.c_str(),
                         std::strerror(errno));
            // One failed open silences this log for good, so the message appears once rather than
            // for every line.
            failed_ = true;
            return;
        }
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

std::string byte_label(std::uint8_t byte) {
    // Space is left out along with control bytes, so 0x52 gives R but 0x20 gives 0x20, and a label
    // never puts a blank into a space-separated log line.
    if (byte > 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
    const std::uint8_t one[1] = {byte};
    return "0x" + hex_bytes(one);
}

} // namespace vconsole
