#pragma once
#include <cstdint>
#include <span>

#include "common/tuning.h"

#include "link/block_transfer.h"
#include "link/link_context.h"
#include "link/protocol.h"

namespace ferrule {

// What a command's data phase shows and tolerates: progress, resend notices, the budget.
inline block_policy command_policy() {
    return {true, COMMAND_DAMAGE_BUDGET};
}

// Sends the frame of a command and waits for the console to take it.
bool offer_frame(link_context &link, uint8_t code, uint32_t address, uint32_t count);

// Sends one command frame and, once the console takes it, sends `count` bytes of
// `payload` to it (none for CMD_RESET with count 0, and none for CMD_FLASH, whose count
// is a page count). Not for CMD_DOWNLOAD, whose data comes the other way: see
// download_blocks. Reports progress and resend notices only; the caller reports a false
// result.
bool send_command(link_context &link, uint8_t code, const uint8_t *payload, uint32_t address,
                  uint32_t count);

// CMD_UPLOAD with each block produced by `source` as it is about to go, for a payload
// that is not held in memory.
bool upload_blocks(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context);

// CMD_DOWNLOAD: `count` bytes from console memory at `address`, each block handed to
// `sink` as soon as it is acknowledged.
bool download_blocks(link_context &link, uint32_t address, uint32_t count, block_sink sink,
                     void *context);

// One download command of a series: `count` bytes from console memory at `address`,
// handed to the sink at `offset` within what the whole series fills.
struct download_part {
    uint32_t address = 0;
    uint32_t count = 0;
    uint32_t offset = 0;
};

// Called before the data of each part of a series, with its index.
using part_notice = void (*)(void *context, uint32_t index);

// A CMD_DOWNLOAD for each part in turn, each with its own progress and damage budget;
// with streamed verdicts the next part's frame goes with the verdict on the part
// before. `notice` may be null.
bool download_series(link_context &link, std::span<const download_part> parts, block_sink sink,
                     void *context, part_notice notice);

} // namespace ferrule
