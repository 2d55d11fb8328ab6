#pragma once
#include <cstddef>
#include <cstdint>

#include "common/outcome.h"

namespace ferrule {

// Makes `length` bytes of a source from `offset` on into `into`; false as read_at.
using byte_producer = bool (*)(const void *context, uint64_t offset, uint8_t *into,
                               uint32_t length);

// Bytes read range by range, so that memory does not grow with them: a file held open
// and read by offset (an upload's input as its blocks go, an ELF file by its headers and
// segments), bytes made as they are asked for (the PS-EXE an ELF file makes, from its
// segments), or bytes held in memory (standard input without a temporary directory, the
// input of "--exe", tests). Its size was taken once, when it was opened; a file is never
// read past it.
struct byte_source {
    int fd = -1; // read from here, from `start` on ...
    uint64_t start = 0;
    const uint8_t *memory = nullptr; // ... or, with no fd, held here
    uint64_t size = 0;
    const char *name = nullptr;      // as the user named it, for messages
    byte_producer produce = nullptr; // with no fd: made by this, from `start` on
    const void *context = nullptr;
};

// The bytes from `offset` on, as a source of their own.
byte_source source_tail(const byte_source &source, uint64_t offset);

// Whether [offset, offset + length) lies in the source.
bool in_source(const byte_source &source, uint64_t offset, uint64_t length);

// Reads [offset, offset + length) into `into`. False when the range does not lie in the
// source, or when it cannot be read: then errno says why, 0 for a file that no longer
// holds the range: it shrank, and what is missing must not be taken for zeros.
bool read_at(const byte_source &source, uint64_t offset, void *into, size_t length);

// Says why `source` could not be read (errno `error` from read_at) and returns failed;
// on a line of its own after a transfer's progress line when `mid_transfer`.
outcome report_unreadable_input(const byte_source &source, int error, bool mid_transfer);

} // namespace ferrule
