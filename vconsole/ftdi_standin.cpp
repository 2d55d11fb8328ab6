// The libftdi1 functions ferrule calls, served by the virtual console: preloaded into the
// real binary (vconsole_ftdi) or linked into tests (vconsole_ftdi_static). Return codes
// and error texts are libftdi1 1.5's.
#include "console.h"
#include "vconsole/standin.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ftdi.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::mutex mutex;
std::unique_ptr<vconsole::Console> console_ptr;
ftdi_context *owner = nullptr; // the context holding the one adapter open
// A slow console (answer_delay_ms): nothing it says reaches the host before this.
SteadyClock::time_point answer_due{};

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
    answer_due = {};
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
    if (const unsigned delay = console().scenario().answer_delay_ms; delay > 0)
        answer_due = SteadyClock::now() + std::chrono::milliseconds(delay);
    return result;
}

int ftdi_read_data(struct ftdi_context *ftdi, unsigned char *buf, int size) {
    unsigned latency_ms = 0;
    {
        std::lock_guard lock(mutex);
        const long asked = size < 0 ? 0 : size;
        if (ftdi == nullptr || ftdi != owner) return unavailable(ftdi, "read", asked);
        vconsole::Adapter &adapter = console().adapter();
        const auto want = static_cast<std::size_t>(asked);
        const int code = adapter.begin_read(want);
        if (code < 0) return fail(ftdi, code, "usb bulk read failed");
        // A slow console has not answered yet: the read finds nothing, as on the chip.
        std::vector<std::uint8_t> bytes;
        if (SteadyClock::now() >= answer_due) bytes = adapter.take(want).bytes;
        adapter.log_read(want, bytes);
        if (!bytes.empty() || asked == 0) {
            std::copy(bytes.begin(), bytes.end(), buf);
            return static_cast<int>(bytes.size());
        }
        latency_ms = adapter.latency_ms();
    }
    // Nothing ready: the chip answers only when its latency timer runs out. Nothing can
    // become ready meanwhile (the console moves only when the host reads or writes, or
    // a slow console's delay runs out, which a read after this one sees), so the read
    // comes back empty. The lock is not held, so other threads go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms));
    return 0;
}

// libftdi1 1.5 checks the value before the device, and sends SIO_SET_LATENCY_TIMER.
int ftdi_set_latency_timer(struct ftdi_context *ftdi, unsigned char latency) {
    std::lock_guard lock(mutex);
    vconsole::Adapter &adapter = console().adapter();
    if (latency < 1) {
        adapter.wire().value("latency", latency, -1);
        return fail(ftdi, -1, "latency out of range. Only valid for 1-255");
    }
    if (ftdi == nullptr || ftdi != owner) {
        adapter.wire().value("latency", latency, -3);
        return fail(ftdi, -3, "USB device unavailable");
    }
    if (adapter.set_latency(latency) < 0) return fail(ftdi, -2, "unable to set latency timer");
    return 0;
}

int ftdi_get_latency_timer(struct ftdi_context *ftdi, unsigned char *latency) {
    std::lock_guard lock(mutex);
    if (ftdi == nullptr || ftdi != owner) return fail(ftdi, -2, "USB device unavailable");
    *latency = static_cast<unsigned char>(std::min(console().adapter().latency_ms(), 255u));
    return 0;
}

const char *ftdi_get_error_string(struct ftdi_context *ftdi) {
    if (ftdi == nullptr) return "";
    return ftdi->error_str;
}

} // extern "C"
