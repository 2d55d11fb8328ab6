#pragma once
#include <cstdint>

struct ftdi_context;

// The one open adapter through which every byte of the process passes. The front
// end creates, opens, reopens and frees it; everything else only borrows it.
extern ftdi_context *link_context;

// Exact-count transfers: anything but the full count (a short read because the
// console had nothing to send in time, or a negative libftdi1 code) is a failure.
bool link_write(const uint8_t *data, int length);
bool link_read(uint8_t *data, int length);
bool link_write_byte(uint8_t byte);
bool link_read_byte(uint8_t *byte);
