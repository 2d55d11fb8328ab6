#pragma once
// The libftdi1 functions ferrule calls, answered in process for the fuzz targets:
// reads and writes go to whichever fake console the target installs.
#include <cstdint>

class fake_console {
  public:
    virtual ~fake_console() = default;
    // Like ftdi_read_data and ftdi_write_data: the count moved, or a negative code.
    virtual int read(uint8_t *buffer, int size) = 0;
    virtual int write(const uint8_t *buffer, int size) = 0;
};

// Makes `console` the other end of the adapter and opens `link_context` on it.
void attach_fake_console(fake_console *console);
