#pragma once
#include <cstdint>

#include "cli/cli_options.h"
#include "common/malloc_buffer.h"
#include "exe/elf.h"   // convert_elf, which main runs on an ELF file "-e" loads
#include "exe/psexe.h" // check_psexe, which main runs on the file "-e" loads
#include "link/link_context.h"

enum action_result {
    ACTION_DONE,
    ACTION_LINK_FAILURE,       // the link failed; the caller reports it
    ACTION_ALLOCATION_FAILURE, // its message printed
    ACTION_OUTPUT_FAILURE,     // the output file could not be written; message printed
};

// Reads the regular file `path` whole into `buffer` and stores its length in `size`.
// Prints why and returns false when it is missing, unreadable, not a regular file
// (a directory, FIFO or device), 2 GiB or larger, or cannot be held in memory.
bool load_file(const char *path, run_buffer &buffer, int32_t &size);

action_result run_upload(link_context &link, const cli_options &options, const uint8_t *file);
action_result run_flash(link_context &link, const cli_options &options, const uint8_t *file);
action_result run_execute(link_context &link, const cli_options &options, const uint8_t *file);
// "--exe OUT": writes the PS-EXE that -e would run, `options.size` bytes, into
// `options.exe_output`, whole or not at all. Prints what it did or why it failed.
bool write_exe(const cli_options &options, const uint8_t *image);

action_result run_download(link_context &link, const cli_options &options, run_buffer &buffer);
