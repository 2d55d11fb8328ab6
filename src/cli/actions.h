#pragma once
#include <cstdint>

#include "cli/cli_options.h"
#include "common/malloc_buffer.h"
#include "link/link_context.h"

enum action_result {
    ACTION_DONE,
    ACTION_LINK_FAILURE,       // the link failed; the caller reports it
    ACTION_ALLOCATION_FAILURE, // its message printed
    ACTION_OUTPUT_FAILURE,     // the output file could not be written; message printed
};

// Reads `path` whole into `buffer` and stores its length in `size`. Prints why and
// returns false when the file cannot be read or held.
bool load_file(const char *path, run_buffer &buffer, int32_t &size);

// A PS-EXE needs its whole 2048-byte header; prints why and returns false otherwise.
bool check_psexe(const char *path, int32_t size);

action_result run_upload(link_context &link, const cli_options &options, const uint8_t *file);
action_result run_flash(link_context &link, const cli_options &options, const uint8_t *file);
action_result run_execute(link_context &link, const cli_options &options, const uint8_t *file);
action_result run_download(link_context &link, const cli_options &options, run_buffer &buffer);
