#pragma once
#include <cstdint>

#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "exe/elf.h"
#include "exe/psexe_header.h"
#include "files/byte_source.h"
#include "files/file_descriptor.h"
#include "ops/operation.h"

namespace ferrule {

// The input of -u, -e or -w as the command line names it.
struct input_spec {
    const char *path = nullptr; // as the user named it, for messages
    bool from_stdin = false;    // "-f -" (or a name for the pipe standard input is)
    bool program = false;       // -e: a PS-EXE, or an ELF file made into one
    bool whole = false;         // --exe: the PS-EXE is held whole, to be written out
    // -w: standard input that gives nothing (a producer that failed) would flash nothing
    // and pass; an empty file is flashed as the 0 pages it asks for.
    bool not_empty = false;
};

// The input once checked, with its length: a regular file kept open (or standard input,
// or the temporary file a pipe on it was read into), read as the upload goes, or bytes
// held in memory (the PS-EXE image of an ELF file, and any input of "--exe").
struct run_input {
    file_descriptor file;
    uint64_t start = 0; // where the input begins in `file`
    malloc_buffer memory;
    uint32_t size = 0;
    const char *name = nullptr;
    // For -e: the header as it was checked, which is what is sent.
    uint8_t header[PSEXE_HEADER_SIZE] = {};
    // An ELF file run from its name: `file` read through `elf_file` by the segments of
    // `elf`, its PS-EXE made range by range as it is sent, never held whole.
    bool elf_streamed = false;
    byte_source elf_file{};
    elf_executable elf{};
};

// Opens the input `spec` names (or reads standard input) and checks it as the operation
// will. A file that is not there is a slip on the command line (refused); one that is
// there but cannot be used fails the run. Says why.
outcome load_input(const input_spec &spec, run_input &input);

// The input as an upload reads it. It points into `input`, which must stay where it is.
byte_source bytes_of(const run_input &input);

// `what` with its input part taken from `input` (the -u data, the -e header and image,
// the -w image); a request without one as it is.
request with_input(request what, const run_input &input);

} // namespace ferrule
