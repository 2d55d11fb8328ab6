#include "adapter_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <ftdi.h>
#include <unistd.h>
#include <vconsole/standin.h>

#include "link/link_context.h"

uint64_t adapter_calls = 0;

extern "C" {
int __real_ftdi_read_data(ftdi_context *ftdi, unsigned char *buf, int size);
int __real_ftdi_write_data(ftdi_context *ftdi, const unsigned char *buf, int size);

int __wrap_ftdi_read_data(ftdi_context *ftdi, unsigned char *buf, int size) {
    ++adapter_calls;
    return __real_ftdi_read_data(ftdi, buf, size);
}

int __wrap_ftdi_write_data(ftdi_context *ftdi, const unsigned char *buf, int size) {
    ++adapter_calls;
    return __real_ftdi_write_data(ftdi, buf, size);
}
}

void open_virtual_console() {
    vconsole_standin_reset(nullptr);
    link_context = ftdi_new();
    ftdi_usb_open(link_context, 0x0403, 0x6001);
}

void close_virtual_console() {
    ftdi_usb_close(link_context);
    ftdi_free(link_context);
    link_context = nullptr;
}

quiet_stdout::quiet_stdout() : saved_(dup(1)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

quiet_stdout::~quiet_stdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
}
