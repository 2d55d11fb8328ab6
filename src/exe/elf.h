#pragma once
#include <cstddef>
#include <cstdint>

#include "common/malloc_buffer.h"

namespace ferrule {

// ELF32 little-endian MIPS executables, as a PS1 toolchain links them, made into the
// PS-EXE that the monitor runs: the loadable segments' file bytes laid out from the
// lowest address, gaps zero-filled, padded to a multiple of 2048 bytes.

// Where the console's stack usually starts: s_addr, with s_size 0.
constexpr uint32_t PSEXE_STACK_TOP = 0x801FFFF0;
// More loadable segments than this is no program a linker script for the console makes.
constexpr unsigned ELF_MAX_LOAD_SEGMENTS = 32;

enum elf_verdict {
    ELF_OK,
    ELF_HEADER_CUT_SHORT,       // shorter than an ELF32 header
    ELF_NOT_MIPS32LE,           // not 32-bit, not little-endian, or not MIPS
    ELF_NOT_EXECUTABLE,         // an object file or a shared library
    ELF_BAD_PROGRAM_HEADERS,    // the program header table does not lie in the file
    ELF_SEGMENT_CUT_SHORT,      // a segment's file bytes lie past the end of the file
    ELF_SEGMENT_FILE_PAST_MEM,  // a segment holds more file bytes than memory
    ELF_TOO_MANY_SEGMENTS,      // more than ELF_MAX_LOAD_SEGMENTS
    ELF_SEGMENT_OUTSIDE_RAM,    // `culprit` does not lie inside console RAM
    ELF_SEGMENTS_IN_TWO_VIEWS,  // `other` and `culprit` lie in different views of RAM
    ELF_SEGMENTS_OVERLAP,       // `other` and `culprit` share memory
    ELF_NO_LOADABLE_SEGMENT,    // no loadable segment with file content
    ELF_ENTRY_OUTSIDE_SEGMENTS, // the entry point is not in any segment's file bytes
    ELF_BSS_AROUND_BODY,        // memory-only bytes lie below and above the file bytes
    ELF_BODY_PAST_RAM,          // padded to 2048 bytes, the body runs past the end of RAM
};

// One PT_LOAD program header.
struct elf_segment {
    unsigned index = 0; // its place in the program header table, as readelf numbers it
    uint32_t offset = 0, address = 0, file_size = 0, memory_size = 0;
};

struct elf_executable {
    uint32_t entry = 0;
    uint32_t gp = 0; // the `_gp` symbol's value, 0 when the symbol table has none
    // The body: from the lowest file byte of any segment to the highest, then padded.
    uint32_t text_address = 0;
    uint32_t content_size = 0; // up to the last file byte
    uint32_t text_size = 0;    // padded to a multiple of 2048
    // The memory-only bytes (BSS) outside the body, which the loader clears; 0 and 0
    // when there are none.
    uint32_t bss_address = 0, bss_size = 0;
    elf_segment segments[ELF_MAX_LOAD_SEGMENTS];
    unsigned segment_count = 0; // loadable segments that take memory
    // What a refusal names.
    elf_segment culprit, other;
    uint32_t ram_base = 0; // the view of RAM the segments lie in
    uint16_t type = 0, machine = 0;
    uint8_t elf_class = 0, data = 0;
};

// Whether the file begins like an ELF file.
bool is_elf(const uint8_t *file, size_t size);

// Reads and checks an ELF executable from a file's bytes. Only the program headers
// matter for loading; the section headers are read for `_gp` alone, and a section
// table that does not make sense is passed over.
elf_verdict read_elf(const uint8_t *file, size_t size, elf_executable &exe);

// The PS-EXE image of an executable read_elf took: header, then body. False when it
// cannot be allocated.
bool build_psexe(const uint8_t *file, const elf_executable &exe, malloc_buffer &image);

// Replaces the ELF file loaded for "-e" with its PS-EXE image, before anything is
// sent. Says why the file `path` cannot be run and returns false, or returns true.
bool convert_elf(const char *path, malloc_buffer &file, int32_t &size);

} // namespace ferrule
