#pragma once
#include "cli/cli_options.h"
#include "common/malloc_buffer.h"
#include "common/outcome.h"
#include "console/pcdrv_server.h"
#include "exe/elf.h"
#include "exe/psexe_header.h"
#include "files/file_descriptor.h"
#include "ops/operation.h"

namespace ferrule {

// What comes after the checks made before the adapter is opened.
enum class next_step {
    stop,      // end the run with the outcome so far; the adapter is never opened
    write_exe, // "--exe": write the PS-EXE the input makes, without the adapter
    attach,    // open the adapter and stay attached, running nothing first
    run,       // open the adapter, run the reset and the operation, then attach or close
};

// The input of an upload, execute or flash, as the checks left it: a regular file kept
// open (or standard input, or the temporary file a pipe on it was read into), read as the
// upload goes, or bytes held in memory (the PS-EXE image of an ELF file, and any input
// of "--exe"). Its length is in cli_options::size.
struct run_input {
    file_descriptor file;
    uint64_t start = 0; // where the input begins in `file`
    malloc_buffer memory;
    // For execute: the header as it was checked, which is what is sent.
    uint8_t header[PSEXE_HEADER_SIZE] = {};
    // An ELF file run from its name: `file` read through `elf_file` by the segments of
    // `elf`, its PS-EXE made range by range as it is sent, never held whole.
    bool elf_streamed = false;
    byte_source elf_file{};
    elf_executable elf{};
};

struct run_plan {
    next_step next = next_step::stop;
    outcome so_far; // what the run has come to before the adapter
    // With "-c": the line was good but its input file could not be used. --watch then
    // waits for a rebuild that can.
    bool input_unusable = false;
};

// Everything the command line names is checked before the adapter is touched:
// the options, the served directory (opened into `server` when "-c" or "-p" was
// read), the outputs (check_outputs), the input file (opened or loaded into `input`, its
// length in options.size). Refusals are reported here; nothing is written.
run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          run_input &input);

// Opens the input file of an upload, execute or flash (or reads standard input), and
// checks it as the operation will. A file that is not there is a slip on the command
// line (refused); one that is there but cannot be used fails the run. Says why.
outcome load_input(cli_options &options, run_input &input);

// The operation's own parameters, from the options and the checked input.
request make_request(const cli_options &options, const run_input &input);

} // namespace ferrule
