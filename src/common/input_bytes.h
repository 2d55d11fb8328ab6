#pragma once
#include <cstdint>

#include "common/outcome.h"

namespace ferrule {

// Makes `length` bytes of an input from `offset` on into `into`; false as read_input.
using input_producer = bool (*)(const void *context, uint64_t offset, uint8_t *into,
                                uint32_t length);

// What an upload sends: a regular file kept open and read range by range as the blocks
// go, so that memory does not grow with it, bytes made range by range as they go (the
// PS-EXE an ELF file makes, from its segments), or bytes held in memory (standard input
// without a temporary directory, the input of "--exe"). Its size was taken once, when it was
// opened; a file is never read past it.
struct input_bytes {
    int fd = -1; // read from here, from `start` on ...
    uint64_t start = 0;
    const uint8_t *memory = nullptr; // ... or, with no fd, held here
    uint32_t size = 0;
    const char *name = nullptr;       // as the user named it, for messages
    input_producer produce = nullptr; // with no fd: made by this, from `start` on
    const void *context = nullptr;
};

// The bytes from `offset` on, as an input of their own.
input_bytes input_tail(const input_bytes &in, uint32_t offset);

// Reads [offset, offset + length), which lies within `in.size`, into `into`. False when
// it cannot be read, with errno set, or 0 when the file no longer holds the range: it
// shrank, and what is missing must not be sent as zeros.
bool read_input(const input_bytes &in, uint32_t offset, uint8_t *into, uint32_t length);

// Says why `in` could not be read (errno `error` from read_input) and returns failed;
// on a line of its own after a transfer's progress line when `mid_transfer`.
outcome report_unreadable_input(const input_bytes &in, int error, bool mid_transfer);

} // namespace ferrule
