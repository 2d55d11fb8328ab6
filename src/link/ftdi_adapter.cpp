#include "link/ftdi_adapter.h"

#include <ftdi.h>
#include <libusb.h>
#include <new>

namespace ferrule {

namespace {

adapter_place place_of(libusb_device *device) {
    return {libusb_get_bus_number(device), libusb_get_device_address(device)};
}

bool same_place(adapter_place a, adapter_place b) {
    return a.bus == b.bus && a.device == b.device;
}

// libftdi1's list of the plugged adapters, freed with it.
struct device_list {
    ftdi_device_list *head = nullptr;
    device_list() = default;
    device_list(const device_list &) = delete;
    device_list &operator=(const device_list &) = delete;
    ~device_list() { ftdi_list_free(&head); }
};

class ftdi_adapter final : public adapter {
  public:
    explicit ftdi_adapter(ftdi_context *context) : context_(context) {}
    ftdi_adapter(const ftdi_adapter &) = delete;
    ftdi_adapter &operator=(const ftdi_adapter &) = delete;
    ~ftdi_adapter() override {
        if (open_) ftdi_usb_close(context_);
        ftdi_free(context_);
    }

    // ftdi_usb_get_strings opens the device itself, and would use and close the
    // context's own device if it held one: the adapter must be closed here.
    int list(std::vector<adapter_info> &found) override {
        own_error_ = nullptr;
        found.clear();
        device_list devices;
        const int count =
            ftdi_usb_find_all(context_, &devices.head, ADAPTER_VENDOR, ADAPTER_PRODUCT);
        if (count < 0) return count;
        for (const ftdi_device_list *entry = devices.head; entry != nullptr; entry = entry->next) {
            adapter_info info;
            info.place = place_of(entry->dev);
            // Asked apart: a device without a serial number still shows its description.
            const int description = ftdi_usb_get_strings(
                context_, entry->dev, nullptr, 0, info.description, ADAPTER_TEXT_SIZE, nullptr, 0);
            const int serial = ftdi_usb_get_strings(context_, entry->dev, nullptr, 0, nullptr, 0,
                                                    info.serial, ADAPTER_TEXT_SIZE);
            info.description_read = description == 0;
            info.serial_read = serial == 0;
            info.denied =
                description == ADAPTER_LIBUSB_OPEN_FAILED || serial == ADAPTER_LIBUSB_OPEN_FAILED;
            if (!info.description_read) info.description[0] = '\0';
            if (!info.serial_read) info.serial[0] = '\0';
            found.push_back(info);
        }
        return count;
    }

    void choose(adapter_place place) override {
        chosen_ = true;
        place_ = place;
    }

    // Looks the adapter up afresh on every open, so that only a 0403:6001 device at
    // the chosen place is ever opened, never whatever took its address.
    int open() override {
        own_error_ = nullptr;
        device_list devices;
        const int count =
            ftdi_usb_find_all(context_, &devices.head, ADAPTER_VENDOR, ADAPTER_PRODUCT);
        if (count < 0) return count;
        libusb_device *target = nullptr;
        for (const ftdi_device_list *entry = devices.head; entry != nullptr && target == nullptr;
             entry = entry->next)
            if (!chosen_ || same_place(place_of(entry->dev), place_)) target = entry->dev;
        if (target == nullptr) {
            // What libftdi1's own open says when nothing is plugged in.
            own_error_ = "device not found";
            return -3;
        }
        const int result = ftdi_usb_open_dev(context_, target);
        open_ = result >= 0;
        return result;
    }
    int close() override {
        own_error_ = nullptr;
        // Closed whatever the result: libftdi1 has let go of the device either way.
        open_ = false;
        return ftdi_usb_close(context_);
    }
    int flush() override {
        own_error_ = nullptr;
        return ftdi_tcioflush(context_);
    }
    int set_latency(int milliseconds) override {
        own_error_ = nullptr;
        return ftdi_set_latency_timer(context_, static_cast<unsigned char>(milliseconds));
    }
    void set_write_transfer(int bytes) override {
        ftdi_write_data_set_chunksize(context_, static_cast<unsigned>(bytes));
    }
    // libftdi1 1.5 has no call for it: the field is the context's public setting,
    // given to every libusb_bulk_transfer of ftdi_read_data.
    void bound_reads(int milliseconds) override { context_->usb_read_timeout = milliseconds; }
    int read(uint8_t *data, int size) override {
        own_error_ = nullptr;
        return ftdi_read_data(context_, data, size);
    }
    int write(const uint8_t *data, int size) override {
        own_error_ = nullptr;
        return ftdi_write_data(context_, data, size);
    }
    const char *error_text() override {
        return own_error_ != nullptr ? own_error_ : ftdi_get_error_string(context_);
    }

  private:
    ftdi_context *context_;
    bool open_ = false;
    bool chosen_ = false;
    adapter_place place_;
    const char *own_error_ = nullptr; // a failure found here rather than by libftdi1
};

} // namespace

std::unique_ptr<adapter> make_ftdi_adapter() {
    ftdi_context *context = ftdi_new();
    if (context == nullptr) return nullptr;
    std::unique_ptr<adapter> made(new (std::nothrow) ftdi_adapter(context));
    if (made == nullptr) ftdi_free(context);
    return made;
}

} // namespace ferrule
