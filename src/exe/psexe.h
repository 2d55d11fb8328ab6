#pragma once
#include <cstddef>
#include <cstdint>

#include "exe/psexe_header.h"

namespace ferrule {

// A PS-EXE: a PSEXE_HEADER_SIZE-byte header, then the body that goes to the load address.

// The base of the view of RAM (one of RAM_BASES) `address` lies in; false when it lies
// in none.
bool ram_base_of(uint32_t address, uint32_t &base);

enum psexe_verdict {
    PSEXE_OK,
    PSEXE_TOO_SHORT,        // shorter than its header
    PSEXE_ELF,              // an ELF file, which the monitor cannot load
    PSEXE_NO_SIGNATURE,     // does not begin with "PS-X EXE"
    PSEXE_LOAD_OUTSIDE_RAM, // the load address is not in console RAM
    PSEXE_BODY_PAST_RAM,    // the body runs past the end of console RAM
    PSEXE_BODY_CUT_SHORT,   // the file holds less body than the header's size says
};

struct psexe {
    uint32_t load_address = 0; // t_addr, offset 0x18
    uint32_t text_size = 0;    // t_size, offset 0x1C: the body the program needs
    // Everything after the header goes to the load address, trailing bytes beyond
    // text_size included: they are part of the file the user asked to run, and the
    // RAM check covers all of them.
    const uint8_t *body = nullptr;
    uint32_t body_size = 0;
    const uint8_t *exec_info = nullptr; // PSEXE_EXEC_INFO_SIZE bytes
};

// Reads a PS-EXE from a file's bytes. `exe` points into `file`; it is filled whenever
// the file holds a whole header, so that a refusal can say what the header asked for.
// Only the first PSEXE_HEADER_SIZE bytes are read: a file read as it goes may pass
// its header alone (or what it holds of one) and its whole size, and then does not
// use `exe.body`.
psexe_verdict read_psexe(const uint8_t *file, size_t size, psexe &exe);

// Checks the file for "-e" (as read_psexe takes it) before anything is sent: says why the file
// `path` cannot be run and returns false, or returns true.
bool check_psexe(const char *path, const uint8_t *file, int32_t size);

} // namespace ferrule
