#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace vconsole {

// An append-only text log, one flushed line at a time so that a killed process
// loses nothing already logged. Disabled when the path is empty; opened at the first line.
class LineLog {
  public:
    LineLog() = default;
    explicit LineLog(std::string path) : path_(std::move(path)) {}
    ~LineLog();
    LineLog(const LineLog &) = delete;
    LineLog &operator=(const LineLog &) = delete;

    void write(const std::string &line);

  private:
    std::string path_;
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

std::string hex_bytes(std::span<const std::uint8_t> bytes); // lowercase, no spaces
std::string hex8(std::uint32_t value);                      // 8 lowercase digits
// The byte itself when it is a printable character, 0xhh otherwise.
std::string byte_label(std::uint8_t byte);

} // namespace vconsole
