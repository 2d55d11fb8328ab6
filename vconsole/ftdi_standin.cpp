// The libftdi1 functions ferrule calls, served by the virtual console: preloaded into the
// real binary (vconsole_ftdi) or linked into tests (vconsole_ftdi_static). Return codes
// and error texts are libftdi1 1.5's.
#include "console.h"
#include "vconsole/standin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftdi.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::mutex mutex;
std::unique_ptr<vconsole::Console> console_ptr;
// For each plugged adapter, the context holding it open, or null.
std::vector<ftdi_context *> owners;
// A slow console (answer_delay_ms): nothing it says reaches the host before this.
SteadyClock::time_point answer_due{};

constexpr int adapter_vendor = 0x0403;
constexpr int adapter_product = 0x6001;

vconsole::Console &console() {
    if (!console_ptr) {
        const char *dir = std::getenv("VCONSOLE_DIR");
        console_ptr = std::make_unique<vconsole::Console>(dir != nullptr ? dir : "");
        owners.assign(console_ptr->plugs().size(), nullptr);
    }
    return *console_ptr;
}

// The plugged adapter the context holds open, or null.
const vconsole::Plug *held_by(const ftdi_context *ftdi) {
    if (ftdi == nullptr) return nullptr;
    const auto &plugs = console().plugs();
    for (std::size_t i = 0; i < plugs.size(); ++i)
        if (owners[i] == ftdi) return &plugs[i];
    return nullptr;
}

std::size_t index_of(const vconsole::Plug &plug) {
    return static_cast<std::size_t>(&plug - console().plugs().data());
}

// The context lets go of the adapter it holds without a close call, as when it is freed.
void let_go(const ftdi_context *ftdi) {
    if (const vconsole::Plug *held = held_by(ftdi); held != nullptr) {
        held->adapter->release();
        owners[index_of(*held)] = nullptr;
    }
}

// Whether the device is on the bus: the console's adapter is not when the scenario has
// it absent or unplugged before its next open, as the emulated USB adapter does.
bool plugged_in(const vconsole::Plug &plug) {
    return !plug.console || plug.adapter->next_open_failure() != -3;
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

// libusb_get_string_descriptor_ascii's copy: at most size - 1 characters, anything
// outside ASCII as '?', then a NUL.
void copy_ascii(const std::string &text, char *out, int size) {
    int n = 0;
    for (char c : text) {
        if (n >= size - 1) break;
        out[n++] = static_cast<unsigned char>(c) < 0x80 ? c : '?';
    }
    out[n] = '\0';
}

} // namespace

// What libusb hands out for a device on the bus: here the plugged adapter it stands for.
// Counted references, as libusb's, so that a device used after its last reference is
// gone is a use after free.
struct libusb_device {
    int references;
    std::size_t plug;
};

namespace {

void unref(libusb_device *device) {
    if (device != nullptr && --device->references == 0) delete device;
}

const vconsole::Plug &plug_of(const libusb_device *device) {
    return console().plugs().at(device->plug);
}

} // namespace

extern "C" {

void vconsole_standin_reset(const char *dir) {
    std::lock_guard lock(mutex);
    answer_due = {};
    console_ptr.reset();
    console_ptr = std::make_unique<vconsole::Console>(dir != nullptr ? dir : "");
    owners.assign(console_ptr->plugs().size(), nullptr);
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
    let_go(ftdi);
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
    let_go(ftdi);
    // The first adapter the bus lists.
    const vconsole::Plug &first = console().plugs().front();
    const int result = first.adapter->open();
    if (result == 0) owners[index_of(first)] = ftdi;
    return fail(ftdi, result, open_error_text(result));
}

int ftdi_usb_close(struct ftdi_context *ftdi) {
    std::lock_guard lock(mutex);
    vconsole::Adapter &adapter = console().adapter();
    if (ftdi == nullptr) {
        adapter.wire().result("close", -3);
        return -3;
    }
    const vconsole::Plug *held = held_by(ftdi);
    if (held == nullptr) {
        adapter.wire().result("close", 0);
        return 0;
    }
    owners[index_of(*held)] = nullptr;
    // A failed close leaves error_str as it was, like libftdi1.
    return held->adapter->close();
}

int ftdi_tcioflush(struct ftdi_context *ftdi) {
    std::lock_guard lock(mutex);
    const vconsole::Plug *held = held_by(ftdi);
    if (held == nullptr) return unavailable(ftdi, "flush", -1);
    return held->adapter->flush();
}

int ftdi_write_data(struct ftdi_context *ftdi, const unsigned char *buf, int size) {
    std::lock_guard lock(mutex);
    const long asked = size < 0 ? 0 : size;
    const vconsole::Plug *held = held_by(ftdi);
    if (held == nullptr) return unavailable(ftdi, "write", asked);
    const int result =
        held->adapter->write(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(asked)));
    if (result < 0) return fail(ftdi, result, "usb bulk write failed");
    if (const unsigned delay = console().scenario().answer_delay_ms; delay > 0 && held->console)
        answer_due = SteadyClock::now() + std::chrono::milliseconds(delay);
    return result;
}

int ftdi_read_data(struct ftdi_context *ftdi, unsigned char *buf, int size) {
    unsigned latency_ms = 0;
    {
        std::lock_guard lock(mutex);
        const long asked = size < 0 ? 0 : size;
        const vconsole::Plug *held = held_by(ftdi);
        if (held == nullptr) return unavailable(ftdi, "read", asked);
        vconsole::Adapter &adapter = *held->adapter;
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
    const vconsole::Plug *held = held_by(ftdi);
    if (held == nullptr) {
        adapter.wire().value("latency", latency, -3);
        return fail(ftdi, -3, "USB device unavailable");
    }
    if (held->adapter->set_latency(latency) < 0)
        return fail(ftdi, -2, "unable to set latency timer");
    return 0;
}

int ftdi_get_latency_timer(struct ftdi_context *ftdi, unsigned char *latency) {
    std::lock_guard lock(mutex);
    const vconsole::Plug *held = held_by(ftdi);
    if (held == nullptr) return fail(ftdi, -2, "USB device unavailable");
    *latency = static_cast<unsigned char>(std::min(held->adapter->latency_ms(), 255u));
    return 0;
}

// libftdi1 1.5 lists the devices with the ids (vendor and product both 0: any FTDI
// chip's default ids) in the order the bus lists them.
int ftdi_usb_find_all(struct ftdi_context *ftdi, struct ftdi_device_list **devlist, int vendor,
                      int product) {
    std::lock_guard lock(mutex);
    *devlist = nullptr;
    const bool wanted = (vendor != 0 || product != 0)
                            ? vendor == adapter_vendor && product == adapter_product
                            : true; // 0403:6001 is among the default ids
    if (!wanted) return 0;
    const auto &plugs = console().plugs();
    ftdi_device_list **tail = devlist;
    int count = 0;
    for (std::size_t i = 0; i < plugs.size(); ++i) {
        if (!plugged_in(plugs[i])) continue;
        auto *entry = static_cast<ftdi_device_list *>(std::malloc(sizeof(ftdi_device_list)));
        auto *device = new (std::nothrow) libusb_device{1, i};
        if (entry == nullptr || device == nullptr) {
            std::free(entry);
            delete device;
            return fail(ftdi, -3, "out of memory");
        }
        entry->next = nullptr;
        entry->dev = device;
        *tail = entry;
        tail = &entry->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(struct ftdi_device_list **devlist) {
    std::lock_guard lock(mutex);
    for (ftdi_device_list *entry = *devlist; entry != nullptr;) {
        ftdi_device_list *next = entry->next;
        unref(entry->dev);
        std::free(entry);
        entry = next;
    }
    *devlist = nullptr;
}

uint8_t libusb_get_bus_number(libusb_device *dev) {
    std::lock_guard lock(mutex);
    return static_cast<uint8_t>(plug_of(dev).bus);
}

uint8_t libusb_get_device_address(libusb_device *dev) {
    std::lock_guard lock(mutex);
    return static_cast<uint8_t>(plug_of(dev).device);
}

// libftdi1 1.5 opens the device unless the context holds one, and then reads the strings
// through the context's device whichever `dev` is, and closes it. A device without a
// serial number fails the serial's read.
int ftdi_usb_get_strings(struct ftdi_context *ftdi, struct libusb_device *dev, char *manufacturer,
                         int mnf_len, char *description, int desc_len, char *serial,
                         int serial_len) {
    std::lock_guard lock(mutex);
    if (ftdi == nullptr || dev == nullptr) return -1;
    const vconsole::Plug *held = held_by(ftdi);
    const vconsole::Plug &asked = plug_of(dev);
    // The device node cannot be opened: gone, or not ours to open.
    if (held == nullptr &&
        (!plugged_in(asked) || (asked.console && asked.adapter->next_open_failure() == -4)))
        return fail(ftdi, -4, "libusb_open() failed");
    const vconsole::Plug &source = held != nullptr ? *held : asked;
    int result = 0;
    if (manufacturer != nullptr) copy_ascii("FTDI", manufacturer, mnf_len);
    if (description != nullptr) copy_ascii("FT232R USB UART", description, desc_len);
    if (serial != nullptr) {
        if (asked.serial.empty())
            result = fail(ftdi, -9, "libusb_get_string_descriptor_ascii() failed");
        else
            copy_ascii(source.serial, serial, serial_len);
    }
    if (held != nullptr) let_go(ftdi); // libusb_close, which releases what it claimed
    return result;
}

// libftdi1 1.5's open of a listed device: the open counts when the device is there to
// reach, as on the emulated USB adapter.
int ftdi_usb_open_dev(struct ftdi_context *ftdi, libusb_device *dev) {
    std::lock_guard lock(mutex);
    if (ftdi == nullptr) {
        std::fputs("ftdi context invalid", stderr);
        return -8;
    }
    let_go(ftdi);
    const vconsole::Plug &plug = plug_of(dev);
    if (!plugged_in(plug)) return fail(ftdi, -4, "libusb_open() failed");
    int result = plug.adapter->open();
    // A claim refused for any other reason is libftdi1's -5; -3 cannot be scripted here
    // (the device is not on the bus then).
    if (result < 0 && (result < -8 || result > -4)) result = -5;
    if (result == 0) owners[index_of(plug)] = ftdi;
    return fail(ftdi, result, open_error_text(result));
}

const char *ftdi_get_error_string(struct ftdi_context *ftdi) {
    if (ftdi == nullptr) return "";
    return ftdi->error_str;
}

} // extern "C"
