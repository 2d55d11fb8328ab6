#pragma once
#include "monitor.h"
#include "scenario.h"
#include "wire_log.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vconsole {

// The USB-serial adapter between host and console, as any transport sees it: whether it
// is there, the scripted failures of its calls, a console that falls silent, and the wire
// log. Results are libftdi1-style codes (0 fine, negative failures) so that transports
// only have to dress them up.
class Adapter {
  public:
    Adapter(const Scenario &scenario, Monitor &monitor, WireLog &wire);

    // 0, -3 when absent, -5 when already claimed, or the scripted failure code.
    int open();
    // 0 or -1 (scripted); the device is closed either way, as libftdi1 does.
    int close();
    // Closes without it counting as a close call (the context was freed).
    void release();
    bool is_open() const { return open_; }

    int flush();
    // The bytes go to the console at once; -1 on a scripted failure, nothing delivered.
    int write(std::span<const std::uint8_t> bytes);

    struct Read {
        int code = 0; // 0, or the scripted failure code
        std::vector<std::uint8_t> bytes;
    };
    // What the console has ready, up to max. Nothing ready means the caller should let
    // latency_ms() pass before reporting the empty read, as the chip's latency timer does.
    Read read(std::size_t max);

    unsigned latency_ms() const { return scenario_.latency_ms; }
    WireLog &wire() { return wire_; }

  private:
    const Scenario &scenario_;
    Monitor &monitor_;
    WireLog &wire_;
    bool open_ = false;
    std::uint64_t opens_ = 0;
    std::uint64_t closes_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t sent_ = 0; // bytes the console has sent, for silent_after
};

} // namespace vconsole
