// The libftdi1 functions ferrule calls, served by the virtual console: preloaded into the
// real binary (vconsole_ftdi) or linked into tests (vconsole_ftdi_static). Return codes
// and error texts are libftdi1 1.5's.
#include "console.h"
#include "vconsole/standin.h"

#include <chrono>
#include <cstdlib>
#include <ftdi.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex mutex;
std::unique_ptr<vconsole::Console> console_ptr;
ftdi_context *owner = nullptr; // the context holding the one adapter open

constexpr int adapter_vendor = 0x0403;
constexpr int adapter_product = 0x6001;

vconsole::Console &console() {
    if (!console_ptr) {
        const char *dir = std::getenv("VCONSOLE_DIR");
        console_ptr = std::make_unique<vconsole::Console>(dir != nullptr ? dir : "");
    }
    return *console_ptr;
}

int fail(ftdi_context *ftdi, int code, const char *text) {
    if (ftdi != nullptr) ftdi->error_str = text;
    return code;
}

const char *open_error_text(int code) {
    switch (code) {
    case 0:
        return "all fine";
    case -3:
        return "device not found";
    case -4:
        return "libusb_open() failed";
    case -5:
        return "unable to claim usb device. Make sure the default FTDI driver is not in use";
    case -6:
        return "ftdi_usb_reset failed";
    case -7:
        return "set baudrate failed";
    case -8:
        return "inappropriate permissions on device!";
    default:
        return "usb device open failed";
    }
}

// Reads and writes on a context that does not hold the adapter.
int unavailable(ftdi_context *ftdi, const char *call, long asked) {
    if (asked < 0)
        console().adapter().wire().result(call, -666);
    else
        console().adapter().wire().transfer(call, asked, -666, {});
    return fail(ftdi, -666, "USB device unavailable");
}

} // namespace

extern "C" {

void vconsole_standin_reset(const char *dir) {
    std::lock_guard lock(mutex);
    owner = nullptr;
    console_ptr.reset();
    console_ptr = std::make_unique<vconsole::Console>(dir != nullptr ? dir : "");
}

struct ftdi_context *ftdi_new(void) {
    std::lock_guard lock(mutex);
    auto *ftdi = static_cast<ftdi_context *>(std::calloc(1, sizeof(ftdi_context)));
    console().adapter().wire().call("new");
    if (ftdi != nullptr) ftdi->error_str = "all fine";
    return ftdi;
}

void ftdi_free(struct ftdi_context *ftdi) {
    std::lock_guard lock(mutex);
    console().adapter().wire().call("free");
    if (ftdi != nullptr && ftdi == owner) {
        console().adapter().release();
        owner = nullptr;
    }
    std::free(ftdi);
}

int ftdi_usb_open(struct ftdi_context *ftdi, int vendor, int product) {
    std::lock_guard lock(mutex);
    vconsole::Adapter &adapter = console().adapter();
    if (ftdi == nullptr) {
        adapter.wire().result("open", -3);
        return -3;
    }
    if (vendor != adapter_vendor || product != adapter_product) {
        adapter.wire().result("open", -3);
        return fail(ftdi, -3, "device not found");
    }
    if (ftdi == owner) {
        adapter.release();
        owner = nullptr;
    }
    const int result = adapter.open();
    if (result == 0) owner = ftdi;
    return fail(ftdi, result, open_error_text(result));
}

int ftdi_usb_close(struct ftdi_context *ftdi) {
    std::lock_guard lock(mutex);
    vconsole::Adapter &adapter = console().adapter();
    if (ftdi == nullptr) {
        adapter.wire().result("close", -3);
        return -3;
    }
    if (ftdi != owner) {
        adapter.wire().result("close", 0);
        return 0;
    }
    owner = nullptr;
    // A failed close leaves error_str as it was, like libftdi1.
    return adapter.close();
}

int ftdi_tcioflush(struct ftdi_context *ftdi) {
    std::lock_guard lock(mutex);
    if (ftdi == nullptr || ftdi != owner) return unavailable(ftdi, "flush", -1);
    return console().adapter().flush();
}

int ftdi_write_data(struct ftdi_context *ftdi, const unsigned char *buf, int size) {
    std::lock_guard lock(mutex);
    const long asked = size < 0 ? 0 : size;
    if (ftdi == nullptr || ftdi != owner) return unavailable(ftdi, "write", asked);
    const int result = console().adapter().write(
        std::span<const std::uint8_t>(buf, static_cast<std::size_t>(asked)));
    if (result < 0) return fail(ftdi, result, "usb bulk write failed");
    return result;
}

int ftdi_read_data(struct ftdi_context *ftdi, unsigned char *buf, int size) {
    unsigned latency_ms = 0;
    {
        std::lock_guard lock(mutex);
        const long asked = size < 0 ? 0 : size;
        if (ftdi == nullptr || ftdi != owner) return unavailable(ftdi, "read", asked);
        vconsole::Adapter &adapter = console().adapter();
        vconsole::Adapter::Read r = adapter.read(static_cast<std::size_t>(asked));
        if (r.code < 0) return fail(ftdi, r.code, "usb bulk read failed");
        if (!r.bytes.empty() || asked == 0) {
            std::copy(r.bytes.begin(), r.bytes.end(), buf);
            return static_cast<int>(r.bytes.size());
        }
        latency_ms = adapter.latency_ms();
    }
    // Nothing ready: the chip answers only when its latency timer runs out. Nothing can
    // become ready meanwhile (the console moves only when the host reads or writes), so
    // the read then comes back empty. The lock is not held, so other threads go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms));
    return 0;
}

const char *ftdi_get_error_string(struct ftdi_context *ftdi) {
    if (ftdi == nullptr) return "";
    return ftdi->error_str;
}

} // extern "C"
