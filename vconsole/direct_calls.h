#pragma once
// What the two transports that a host calls directly share: the preloaded libftdi1
// stand-in and the in-process adapter (<vconsole/in_process.h>). Results and texts are
// libftdi1 1.5's, so that the two answer alike.
#include "console.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vconsole {

// libftdi1's code and text for a read, write or flush on a context that holds no adapter.
inline constexpr int unavailable_code = -666;
inline constexpr const char *unavailable_text = "USB device unavailable";

// libftdi1's text for the result of an open.
const char *open_error_text(int code);

// Whether the adapter is on the bus: the console's is not when the scenario has it absent
// or unplugged before its next open, as the emulated USB adapter does.
bool plugged_in(const Plug &plug);

// ftdi_usb_open_dev on a listed adapter: its open, with a claim refused for any reason
// but -4 to -8 given as libftdi1's -5 (-3 cannot be scripted here: the adapter is not on
// the bus then).
int open_plugged(const Plug &plug);

// A read, write or flush on a context that holds no adapter: logged on `wire` (asked < 0
// for a call that moves no bytes), and unavailable_code.
int unavailable(WireLog &wire, const char *call, long asked);

// Reads and writes on a held adapter as the chip passes them: a slow console's answers
// (answer_delay_ms) held back until its delay after the host's last write has passed,
// and a read that finds nothing ready answered only when the latency timer runs out.
class DirectTransfers {
  public:
    // The adapter's result: the count written, or its negative code.
    int write(const Plug &plug, std::span<const std::uint8_t> bytes);

    struct Read {
        int code = 0; // 0, or the adapter's negative code
        std::vector<std::uint8_t> bytes;
        // When nothing was ready, how long the caller waits before it reports the empty
        // read: the latency timer. Nothing can become ready meanwhile (the console moves
        // only when the host reads or writes, or a slow console's delay runs out, which a
        // later read sees), so the read comes back empty after it.
        unsigned wait_ms = 0;
    };
    Read read(const Plug &plug, std::size_t asked);

  private:
    std::chrono::steady_clock::time_point answer_due_{};
};

} // namespace vconsole
