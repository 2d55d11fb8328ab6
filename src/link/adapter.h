#pragma once
#include <cstdint>
#include <vector>

namespace ferrule {

// The adapter's USB identity.
constexpr int ADAPTER_VENDOR = 0x0403;
constexpr int ADAPTER_PRODUCT = 0x6001;

// Where an adapter sits on USB: its bus and device numbers, as lsusb shows them.
struct adapter_place {
    int bus = 0;
    int device = 0;
};

// libftdi1's codes for an open that the system refused: libusb could not open the
// device (also what reading its strings says then), or the kernel's driver could not be
// detached for want of permission.
constexpr int ADAPTER_LIBUSB_OPEN_FAILED = -4;
constexpr int ADAPTER_NO_PERMISSION = -8;

// A USB string descriptor holds at most 126 characters.
constexpr int ADAPTER_TEXT_SIZE = 128;

// One plugged adapter as the user is told of it. The texts come from the device
// and may hold any byte; each is empty unless it could be read.
struct adapter_info {
    adapter_place place;
    char serial[ADAPTER_TEXT_SIZE] = {};
    char description[ADAPTER_TEXT_SIZE] = {};
    bool serial_read = false;
    bool description_read = false;
    // libusb could not open it to read its strings: in practice the user may not.
    bool denied = false;
};

// The USB adapter under the link. The shipped one drives libftdi1
// (ftdi_adapter.h); unit tests, fuzz targets and benchmarks put the one in-process
// double (tests/double/adapter_double.h) in its place.
//
// Every call returns what libftdi1 would: 0 or a count on success, a negative
// code on failure, whose reason error_text() then gives.
struct adapter {
    virtual ~adapter() = default;
    // Every adapter with the ids above, in the order the USB library finds them: the
    // first is the one open() takes when none was chosen. Returns how many, or a
    // negative code. Called only while the adapter is closed.
    virtual int list(std::vector<adapter_info> &found) = 0;
    // From now on open() opens the adapter at `place`, the reopen after a reset too,
    // and fails with -3 "device not found" once it is gone.
    virtual void choose(adapter_place place) = 0;
    virtual int open() = 0;
    virtual int close() = 0;
    // Drops what waits in either direction.
    virtual int flush() = 0;
    // How long the chip holds a part-filled packet before it sends it, 1 to 255 ms.
    virtual int set_latency(int milliseconds) = 0;
    // The largest USB transfer a write is cut into (libftdi1's write chunk size, 4096
    // bytes as it starts). Kept until the adapter is freed. libftdi1 refuses it only
    // without a context, which an adapter always has.
    virtual void set_write_transfer(int bytes) = 0;
    // The longest one read may wait inside the USB library: the link's timeout, so that
    // a transfer the device never ends is cancelled then rather than after the library's
    // own default.
    virtual void bound_reads(int milliseconds) = 0;
    // Up to `size` bytes; fewer, possibly none, when the chip had nothing more to
    // send before its latency timer ran out.
    virtual int read(uint8_t *data, int size) = 0;
    virtual int write(const uint8_t *data, int size) = 0;
    virtual const char *error_text() = 0;
};

} // namespace ferrule
