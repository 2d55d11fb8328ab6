#include "link/link_context.h"

#include <ftdi.h>

ftdi_context *link_context = nullptr;

bool link_write(const uint8_t *data, int length) {
    return ftdi_write_data(link_context, data, length) == length;
}

bool link_read(uint8_t *data, int length) {
    return ftdi_read_data(link_context, data, length) == length;
}

bool link_write_byte(uint8_t byte) {
    return link_write(&byte, 1);
}

bool link_read_byte(uint8_t *byte) {
    return link_read(byte, 1);
}
