/*
 * Manages the USB adapter through the shared `link_context`: create it first, then open, close and
 * free. Failures go to stderr and return false.
 */
#include "link/adapter.h"

#include <cstdio>
#include <ftdi.h>

#include "link/link_context.h"

bool create_adapter() {
    link_context = ftdi_new();
    if (link_context != nullptr) return true;
    fwrite("ftdi_new failed\n", 1, 16, stderr);
    return false;
}

bool open_adapter() {
    const int result = ftdi_usb_open(link_context, ADAPTER_VENDOR, ADAPTER_PRODUCT);
    // libftdi reports errors as negative values.
    if (result >= 0) return true;
    fprintf(stderr, "Unable to open USB device: %d (%s)\n", result,
            ftdi_get_error_string(link_context));
    return false;
}

bool close_adapter() {
    const int result = ftdi_usb_close(link_context);
    if (result >= 0) return true;
    fprintf(stderr, "Unable to close USB device: %d (%s)\n", result,
            ftdi_get_error_string(link_context));
    return false;
}

void free_adapter() {
    ftdi_free(link_context);
    // Cleared so that the shared pointer does not keep pointing to freed memory.
    link_context = nullptr;
}
