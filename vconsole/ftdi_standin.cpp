// The libftdi1 functions ferrule calls, served by the virtual console: preloaded into the
// real binary (vconsole_ftdi) or linked into tests (vconsole_ftdi_static). Return codes
// and error texts are libftdi1 1.5's.
#include "console.h"
#include "direct_calls.h"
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

std::mutex mutex;
std::unique_ptr<vconsole::Console> console_ptr;
// For each plugged adapter, the context holding it open, or null.
std::vector<ftdi_context *> owners;
vconsole::DirectTransfers transfers;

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

int fail(ftdi_context *ftdi, int code, const char *text) {
    if (ftdi != nullptr) ftdi->error_str = text;
    return code;
}

// Reads and writes on a context that does not hold the adapter.
int unavailable(ftdi_context *ftdi, const char *call, long asked) {
    return fail(ftdi, vconsole::unavailable(console().adapter().wire(), call, asked),
                vconsole::unavailable_text);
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
    transfers = {};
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
    return fail(ftdi, result, vconsole::open_error_text(result));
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
        transfers.write(*held, std::span<const std::uint8_t>(buf, static_cast<std::size_t>(asked)));
    if (result < 0) return fail(ftdi, result, "usb bulk write failed");
    return result;
}

int ftdi_read_data(struct ftdi_context *ftdi, unsigned char *buf, int size) {
    vconsole::DirectTransfers::Read got;
    {
        std::lock_guard lock(mutex);
        const long asked = size < 0 ? 0 : size;
        const vconsole::Plug *held = held_by(ftdi);
        if (held == nullptr) return unavailable(ftdi, "read", asked);
        got = transfers.read(*held, static_cast<std::size_t>(asked));
        if (got.code < 0) return fail(ftdi, got.code, "usb bulk read failed");
        std::copy(got.bytes.begin(), got.bytes.end(), buf);
    }
    // Nothing ready: the chip answers only when its latency timer runs out. The lock is
    // not held, so other threads go on.
    if (got.wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(got.wait_ms));
    return static_cast<int>(got.bytes.size());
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

// libftdi1 1.5's: a context is all it needs. The direct transfers have no USB transfers to
// cut, so the size is only kept, as libftdi1 keeps it.
int ftdi_write_data_set_chunksize(struct ftdi_context *ftdi, unsigned int chunksize) {
    std::lock_guard lock(mutex);
    if (ftdi == nullptr) return fail(ftdi, -1, "ftdi context invalid");
    ftdi->writebuffer_chunksize = chunksize;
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
        if (!vconsole::plugged_in(plugs[i])) continue;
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
    if (held == nullptr && (!vconsole::plugged_in(asked) ||
                            (asked.console && asked.adapter->next_open_failure() == -4)))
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
    if (!vconsole::plugged_in(plug)) return fail(ftdi, -4, "libusb_open() failed");
    const int result = vconsole::open_plugged(plug);
    if (result == 0) owners[index_of(plug)] = ftdi;
    return fail(ftdi, result, vconsole::open_error_text(result));
}

const char *ftdi_get_error_string(struct ftdi_context *ftdi) {
    if (ftdi == nullptr) return "";
    return ftdi->error_str;
}

} // extern "C"
