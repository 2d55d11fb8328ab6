#pragma once
#include <cstddef>
#include <cstdint>

#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "files/byte_source.h"

namespace ferrule {

// ELF32 little-endian MIPS executables, as a PS1 toolchain links them, made into the
// PS-EXE that the monitor runs: the loadable segments' file bytes laid out by their
// load addresses (the program headers' physical addresses, where a linker script's
// AT() puts them) from the lowest, gaps zero-filled, padded to a multiple of 2048
// bytes: what `objcopy -O binary` writes, then zeros. Only the headers and the
// segments' bytes are read, never the whole file.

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
    ELF_SEGMENT_OUTSIDE_RAM,    // `culprit` begins outside console RAM
    ELF_TOO_LARGE,              // `culprit` begins in console RAM and runs past its end
    ELF_SEGMENTS_IN_TWO_VIEWS,  // `culprit` lies in another view of RAM than `other`
    ELF_SEGMENTS_OVERLAP,       // `other` and `culprit` load bytes into the same memory
    ELF_BSS_OVER_LOADED_BYTES,  // `culprit`'s memory-only bytes lie where `other` loads
    ELF_NO_LOADABLE_SEGMENT,    // no loadable segment with file content
    ELF_ENTRY_OUTSIDE_SEGMENTS, // the entry point is not in any segment's loaded bytes
    ELF_ENTRY_MISALIGNED,       // the entry point is not a multiple of 4
    ELF_LOAD_MISALIGNED,        // the lowest load address is not a multiple of 4
    ELF_BSS_AROUND_BODY,        // memory-only bytes lie below and above the file bytes
    ELF_BODY_PAST_RAM,          // padded to 2048 bytes, the body runs past the end of RAM
    ELF_UNREADABLE,             // the file could not be read: `read_error`
};

// One PT_LOAD program header.
struct elf_segment {
    unsigned index = 0; // its place in the program header table, as readelf numbers it
    uint32_t offset = 0;
    uint32_t load_address = 0; // p_paddr: where its file bytes are loaded
    uint32_t run_address = 0;  // p_vaddr: where the program uses them
    uint32_t file_size = 0, memory_size = 0;
};

struct elf_executable {
    uint32_t entry = 0;
    bool gp_defined = false; // whether the symbol table defines `_gp`
    uint32_t gp = 0;         // its value, 0 when it has none
    // The body: from the lowest loaded file byte to the highest, then padded.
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
    // For ELF_SEGMENT_OUTSIDE_RAM and ELF_SEGMENTS_IN_TWO_VIEWS: the memory of `culprit`
    // at fault, loaded or used, and for the second, the address that chose the view.
    uint64_t culprit_start = 0, culprit_end = 0;
    uint32_t first_address = 0;
    uint64_t program_start = 0, program_end = 0; // for ELF_TOO_LARGE: all it takes
    int read_error = 0;                          // for ELF_UNREADABLE: errno, 0 if it shrank
    uint32_t ram_base = 0;                       // the view of RAM the segments lie in
    uint16_t type = 0, machine = 0;
    uint8_t elf_class = 0, data = 0;
};

// Reads and checks an ELF executable. Only the program headers matter for loading;
// the section headers are read for `_gp` alone, and a section table that does not
// make sense is passed over.
elf_verdict read_elf(const byte_source &source, elf_executable &exe);

// Copies bytes [offset, offset + length) of the body that `exe` lays out into `out`:
// the segments' file bytes, zeros between them and after them. False when the file
// cannot be read (errno says why, 0 when it shrank).
bool copy_body(const byte_source &source, const elf_executable &exe, uint32_t offset,
               uint32_t length, uint8_t *out);

// The PS-EXE header of an executable read_elf took, into PSEXE_HEADER_SIZE bytes.
void make_psexe_header(const elf_executable &exe, uint8_t *into);

// The PS-EXE of an executable read_elf took, header then body, into `image` of
// PSEXE_HEADER_SIZE + exe.text_size bytes. False as copy_body.
bool build_psexe(const byte_source &source, const elf_executable &exe, uint8_t *image);

// Makes the PS-EXE that "-e" runs from the ELF file `path` read through `source`,
// before anything is sent, into `image`, its length in `size`. Says why the file
// cannot be run and fails, or warns when the program's small data is out of `_gp`'s
// reach and succeeds.
outcome convert_elf(const char *path, const byte_source &source, malloc_buffer &image,
                    int32_t &size);

// The checks and warnings of convert_elf without the image: `exe` is then read from
// `source` range by range (copy_body) as it is sent.
outcome take_elf(const char *path, const byte_source &source, elf_executable &exe);

} // namespace ferrule
