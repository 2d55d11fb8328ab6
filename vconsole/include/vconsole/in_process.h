// The virtual console's adapter called directly by the process it runs in, for a host
// that brings its own adapter code: the libftdi1 calls on an open context, answered as
// the preloaded stand-in answers them (libftdi1 1.5's results and texts, the same wire
// log, the same wait for an empty read), without libftdi1 or its types. Called from one
// thread at a time.
#pragma once
#include <cstdint>
#include <memory>

namespace vconsole {

class InProcessAdapter {
  public:
    // The console set up by `dir` as the stand-in sets it up by VCONSOLE_DIR (null or
    // empty: defaults, all in memory). Logged `new`, as a libftdi1 context made.
    explicit InProcessAdapter(const char *dir);
    // Logged `free`; an adapter still open is let go without a close call, its state
    // written back.
    ~InProcessAdapter();
    InProcessAdapter(const InProcessAdapter &) = delete;
    InProcessAdapter &operator=(const InProcessAdapter &) = delete;

    // The adapter the console is behind, found on the bus and opened (ftdi_usb_find_all,
    // then ftdi_usb_open_dev): -3 "device not found" while it is not on the bus, without
    // it counting as an open. The scenario's other adapters are not reached.
    int open();
    int close();
    int flush();
    // 1 to 255 ms; 0 is refused with -1, as libftdi1 does before it looks at the device.
    int set_latency(unsigned char milliseconds);
    // Up to `size` bytes; with nothing ready, none, once the latency timer has run out
    // (the call sleeps that long).
    int read(std::uint8_t *data, int size);
    int write(const std::uint8_t *data, int size);
    // The reason for the last failure, as ftdi_get_error_string gives it.
    const char *error_text() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vconsole
