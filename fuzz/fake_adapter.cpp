/*
 * Defines libftdi's C functions itself, so code calling them reaches the attached fake console
 * instead of a USB device. Transfers go through one file-wide pointer, set by attach_fake_console.
 */
#include "fake_adapter.h"

#include <cstdlib>
#include <ftdi.h>

#include "link/link_context.h"

namespace {
fake_console *attached = nullptr;
ftdi_context context{};
} // namespace

void attach_fake_console(fake_console *console) {
    attached = console;
    link_context = &context;
}

extern "C" {

ftdi_context *ftdi_new(void) {
    return &context;
}
// Nothing to release: ftdi_new hands out the address of a static object.
void ftdi_free(ftdi_context *) {}
int ftdi_usb_open(ftdi_context *, int, int) {
    return 0;
}
int ftdi_usb_close(ftdi_context *) {
    return 0;
}
int ftdi_tcioflush(ftdi_context *) {
    return 0;
}
const char *ftdi_get_error_string(ftdi_context *) {
    return "fake adapter";
}

// With no console attached, a transfer fails with -1.
int ftdi_read_data(ftdi_context *, unsigned char *buf, int size) {
    return attached != nullptr ? attached->read(buf, size) : -1;
}

int ftdi_write_data(ftdi_context *, const unsigned char *buf, int size) {
    return attached != nullptr ? attached->write(buf, size) : -1;
}

} // extern "C"
