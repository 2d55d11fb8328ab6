#pragma once
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "common/outcome.h"
#include "files/byte_source.h"
#include "files/output_file.h"
#include "link/link_context.h"
#include "vram/vram_rect.h"

namespace ferrule {

// What a run does with the console once the adapter is open (a reset aside, which
// can come before any of them).
enum class operation { none, upload, download, execute, flash, vram, peek, poke };

// Each operation's own parameters, built by the front end from the command line.
struct upload_request {
    uint32_t address = 0;
    byte_source data;
    bool verify = false; // read it back and compare
};
struct download_request {
    uint32_t address = 0;
    uint32_t size = 0;
    output_file out;
};
struct execute_request {
    // A PS-EXE, checked before the adapter was opened: its header as it was checked
    // (PSEXE_HEADER_SIZE bytes, or what the file holds of them), and the whole file.
    const uint8_t *header = nullptr;
    byte_source image;
    const char *path = nullptr; // where it came from, for a refusal
    bool verify = false;
};
struct flash_request {
    uint32_t address = 0; // where the image goes in console memory on its way
    byte_source image;
    bool verify = false;
};
struct vram_request {
    vram_rect rect;
    output_file out;
    vram_depth depth = vram_depth::direct15;
    bool through_clut = false; // 4 and 8 bits: coloured by the CLUT at `clut`, else grey
    vram_point clut;
};
// How a peek prints what it read, and how a poke reads its value: bytes, or little-endian
// values of 1, 2 or 4 bytes.
enum class value_width { bytes = 0, u8 = 1, u16 = 2, u32 = 4 };
struct peek_request {
    uint32_t address = 0;
    uint32_t size = 0; // a multiple of the width
    value_width as = value_width::bytes;
};
// One poke: the bytes to write at `address`, as they go into memory.
struct poke_write {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    const char *as_given = nullptr; // the value as typed, for what it wrote
};
struct poke_request {
    std::vector<poke_write> writes; // in the order given
    bool verify = false;
};
// Nothing, for operation::none.
using request = std::variant<std::monostate, upload_request, download_request, execute_request,
                             flash_request, vram_request, peek_request, poke_request>;

// What the operation does with the -f file.
enum class file_use { reads, writes, none };

// One row per operation. The command line's action options are made from these rows.
struct operation_entry {
    operation op;
    char letter;
    int values; // arguments it takes after it on the command line: 0, 1 or 4
    file_use file;
    const char *long_name;
    const char *value_name; // how --help names the values, or null
    // Runs it on an open link. Reports what it does; a link failure is left to the
    // caller to report, as the same message serves every operation and the reset.
    outcome (*run)(link_context &link, const request &what);
    const char *usage; // its line in the usage text, or null when it has none
    const char *help;  // its line in --help
};

std::span<const operation_entry> operation_table();
// The row for `op`, or null for operation::none.
const operation_entry *find_operation(operation op);

// Whether `op` reads the -f file (checked before anything is sent, read as it goes).
bool operation_reads_file(operation op);
// Whether `op` writes the -f file.
bool operation_writes_file(operation op);

// Each operation, for the table.
outcome run_upload(link_context &link, const upload_request &what);
outcome run_download(link_context &link, const download_request &what);
outcome run_execute(link_context &link, const execute_request &what);
outcome run_flash(link_context &link, const flash_request &what);
outcome run_vram(link_context &link, const vram_request &what);
outcome run_peek(link_context &link, const peek_request &what);
outcome run_poke(link_context &link, const poke_request &what);

// Runs `op` with `what` on the open link; operation::none does nothing. A link failure
// is reported here, unless a stop signal caused it: then it is the interruption. How it
// ended goes to the record of the run (report_level::run_event).
outcome run_operation(link_context &link, operation op, const request &what);

// The one message for a link that failed in the middle of an operation or a reset.
void report_link_failure();

// What a failed exchange on `link` amounts to: interrupted or timed_out, when a stop
// signal or --max-time ended it, or else link_failed.
outcome link_failure(const link_context &link);

} // namespace ferrule
