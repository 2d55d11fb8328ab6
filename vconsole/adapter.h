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
//
// Without a monitor it is an adapter with nothing answering at its far end: it opens,
// takes every byte written to it and never has anything to read.
class Adapter {
  public:
    Adapter(const Scenario &scenario, Monitor *monitor, WireLog &wire);

    // The scripted result of the next open: 0, or its failure code (-3 when absent).
    int next_open_failure() const;

    // 0, -3 when absent, -5 when already claimed, or the scripted failure code.
    int open();
    // 0 or -1 (scripted); the device is closed either way, as libftdi1 does.
    int close();
    // Closes without it counting as a close call (the context was freed).
    void release();
    bool is_open() const { return open_; }

    int flush();
    // The bytes go to the console at once; -1 on a scripted failure, nothing delivered.
    // `take_time`: when the console takes each byte, for a console that keeps time.
    int write(std::span<const std::uint8_t> bytes, const TakeTime &take_time = {});

    struct Read {
        int code = 0; // 0, or the scripted failure code
        std::vector<std::uint8_t> bytes;
    };
    // What the console has ready, up to max: begin_read, take and log_read in one.
    // Nothing ready means the caller should let latency_ms() pass before reporting the
    // empty read, as the chip's latency timer does.
    Read read(std::size_t max);
    // One read (a read call, a bulk IN transfer) begins: 0, or its scripted failure code,
    // which is logged.
    int begin_read(std::size_t asked);
    // What the console says, up to max, as far as it says anything (silent_after).
    Taken take(std::size_t max);
    // The read's line in the wire log, with the bytes it brought.
    void log_read(std::size_t asked, std::span<const std::uint8_t> bytes);

    // The chip's latency timer: the scenario's latency_ms until the host sets it, which
    // holds until the adapter is unplugged (a close and an open keep it).
    unsigned latency_ms() const { return latency_ms_; }
    // 0, or -2 when the scenario fails the request; logged as `latency <ms> <result>`.
    int set_latency(unsigned ms);

    // The console stamps its output with modeled time from now on (see Monitor).
    void keep_time(const ConsolePace &pace) {
        if (monitor_ != nullptr) monitor_->keep_time(pace);
    }
    WireLog &wire() { return wire_; }

  private:
    const Scenario &scenario_;
    Monitor *monitor_; // null: nothing behind the adapter
    WireLog &wire_;
    bool open_ = false;
    std::uint64_t opens_ = 0;
    std::uint64_t closes_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t latency_sets_ = 0;
    unsigned latency_ms_;
    std::uint64_t sent_ = 0; // bytes the console has sent, for silent_after
};

} // namespace vconsole
