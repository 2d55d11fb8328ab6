#include "link/ftdi_adapter.h"

#include <ftdi.h>
#include <new>

namespace {

class ftdi_adapter final : public adapter {
  public:
    explicit ftdi_adapter(ftdi_context *context) : context_(context) {}
    ftdi_adapter(const ftdi_adapter &) = delete;
    ftdi_adapter &operator=(const ftdi_adapter &) = delete;
    ~ftdi_adapter() override {
        if (open_) ftdi_usb_close(context_);
        ftdi_free(context_);
    }

    int open() override {
        const int result = ftdi_usb_open(context_, ADAPTER_VENDOR, ADAPTER_PRODUCT);
        open_ = result >= 0;
        return result;
    }
    int close() override {
        // Closed whatever the result: libftdi1 has let go of the device either way.
        open_ = false;
        return ftdi_usb_close(context_);
    }
    int flush() override { return ftdi_tcioflush(context_); }
    int set_latency(int milliseconds) override {
        return ftdi_set_latency_timer(context_, static_cast<unsigned char>(milliseconds));
    }
    int read(uint8_t *data, int size) override { return ftdi_read_data(context_, data, size); }
    int write(const uint8_t *data, int size) override {
        return ftdi_write_data(context_, data, size);
    }
    const char *error_text() override { return ftdi_get_error_string(context_); }

  private:
    ftdi_context *context_;
    bool open_ = false;
};

} // namespace

std::unique_ptr<adapter> make_ftdi_adapter() {
    ftdi_context *context = ftdi_new();
    if (context == nullptr) return nullptr;
    std::unique_ptr<adapter> made(new (std::nothrow) ftdi_adapter(context));
    if (made == nullptr) ftdi_free(context);
    return made;
}
