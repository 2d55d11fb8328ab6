#pragma once
// The virtual console behind the adapter double, in process: its scenario, state and
// logs from a directory as VCONSOLE_DIR gives them to the preloaded stand-in, and the
// same answers (vconsole/include/vconsole/in_process.h), without libftdi1. Listing and
// choosing adapters stay the double's defaults: which adapter is opened is tested
// through the shipped binary.
#include <vconsole/in_process.h>

#include "adapter_double.h"

class console_peer final : public adapter_peer {
  public:
    // `dir`: the console's directory; null for the defaults, nothing written.
    explicit console_peer(const char *dir) : console_(dir) {}

    int read(uint8_t *data, int size) override { return console_.read(data, size); }
    int write(const uint8_t *data, int size) override { return console_.write(data, size); }
    int open() override { return console_.open(); }
    int close() override { return console_.close(); }
    int flush() override { return console_.flush(); }
    // As ferrule's libftdi1 adapter passes it on: the low byte.
    int set_latency(int milliseconds) override {
        return console_.set_latency(static_cast<unsigned char>(milliseconds));
    }
    const char *error_text() override { return console_.error_text(); }

  private:
    vconsole::InProcessAdapter console_;
};

// A double with the virtual console behind it, in one piece.
struct console_double {
    explicit console_double(const char *dir) : peer(dir), port(peer) {}
    console_double(const console_double &) = delete;
    console_double &operator=(const console_double &) = delete;

    console_peer peer;
    adapter_double port;
};
