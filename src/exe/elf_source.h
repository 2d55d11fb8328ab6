#pragma once
#include <cstddef>
#include <cstdint>

namespace ferrule {

// Where an ELF file's bytes are read from: an open file, read by offset so that only
// the headers and the loadable segments are ever read, or bytes already in memory
// (standard input, tests).
struct elf_source {
    int fd = -1;                    // read with pread when not -1
    const uint8_t *bytes = nullptr; // read from here otherwise
    uint64_t size = 0;              // the file's length
};

elf_source elf_in_memory(const uint8_t *bytes, size_t size);
elf_source elf_in_file(int fd, uint64_t size);

// Whether [offset, offset + length) lies in the source.
bool in_source(const elf_source &source, uint64_t offset, uint64_t length);

// Reads [offset, offset + length) into `into`. False when the range does not lie in
// the source, or when the file cannot be read: then errno says why, 0 for a file that
// shrank since its length was taken.
bool read_at(const elf_source &source, uint64_t offset, void *into, size_t length);

} // namespace ferrule
