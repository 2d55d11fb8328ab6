#pragma once
#include <cstdint>

// The adapter's USB identity.
constexpr int ADAPTER_VENDOR = 0x0403;
constexpr int ADAPTER_PRODUCT = 0x6001;

// The USB adapter under the link. The shipped one drives libftdi1
// (ftdi_adapter.h); tests, fuzz targets and benchmarks bring their own.
//
// Every call returns what libftdi1 would: 0 or a count on success, a negative
// code on failure, whose reason error_text() then gives.
struct adapter {
    virtual ~adapter() = default;
    virtual int open() = 0;
    virtual int close() = 0;
    // Drops what waits in either direction.
    virtual int flush() = 0;
    // How long the chip holds a part-filled packet before it sends it, 1 to 255 ms.
    virtual int set_latency(int milliseconds) = 0;
    // Up to `size` bytes; fewer, possibly none, when the chip had nothing more to
    // send before its latency timer ran out.
    virtual int read(uint8_t *data, int size) = 0;
    virtual int write(const uint8_t *data, int size) = 0;
    virtual const char *error_text() = 0;
};
