#pragma once
#include "line_log.h"

#include <cstdint>
#include <span>
#include <string>

namespace vconsole {

// `$VCONSOLE_DIR/wire.log`: one line per adapter call, in call order:
//   new | free | open <result> | close <result> | flush <result> | latency <ms> <result>
//   write <asked> <result> <hex of bytes accepted> | read <asked> <result> <hex of bytes returned>
// The hex field is left out when no bytes moved. An adapter with nothing behind it logs
// into the same file, each line led by `other <bus>:<device> `.
class WireLog {
  public:
    explicit WireLog(std::string path, std::string prefix = "")
        : log_(std::move(path)), prefix_(std::move(prefix)) {}

    void call(const char *name) { log_.write(prefix_ + name); }
    void result(const char *name, int result);
    void value(const char *name, long value, int result);
    void transfer(const char *name, long asked, int result, std::span<const std::uint8_t> bytes);

  private:
    LineLog log_;
    std::string prefix_;
};

} // namespace vconsole
