#pragma once
#include <cstdint>
#include <span>

#include "link/block_transfer.h"
#include "link/link_context.h"
#include "link/send_command.h"

namespace ferrule {

// Streamed verdicts (link_context::streamed): the host sends each block's verdict, and
// the next block or the next command's frame, without waiting for the console's CRC
// byte. The verdict is always BLOCK_NEXT, one per block, so the console never has to
// discard anything; the host checks each CRC byte as it arrives and moves every block
// whose CRC did not match again, with a new command for its range, before the call
// returns. Each command and its repairs share the stock damage budget.

// CMD_UPLOAD of `count` bytes (at least one) from `source` to console memory at `address`.
bool stream_upload(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context);

// The download commands of `parts` (each of at least one byte), one after the other;
// `notice`, when given, is called before each part's data.
bool stream_downloads(link_context &link, std::span<const download_part> parts, block_sink sink,
                      void *context, part_notice notice);

} // namespace ferrule
