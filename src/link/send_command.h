#pragma once
#include <cstdint>

#include "link/block_transfer.h"
#include "link/link_context.h"

namespace ferrule {

// Host commands: the frame's code byte.
constexpr uint8_t CMD_RESET = 'R';
constexpr uint8_t CMD_UPLOAD = 'U';
constexpr uint8_t CMD_DOWNLOAD = 'D';
constexpr uint8_t CMD_EXECUTE = 'E';
constexpr uint8_t CMD_FLASH = 'F';

// Damaged blocks one command tolerates, less one: the third damaged block fails the call.
constexpr int COMMAND_DAMAGE_BUDGET = 3;

// Sends one command frame and, once the console takes it, sends `count` bytes of
// `payload` to it (none for CMD_RESET with count 0, and none for CMD_FLASH, whose count
// is a page count). Not for CMD_DOWNLOAD, whose data comes the other way: see
// download_into. Reports progress and resend notices only; the caller reports a false
// result.
bool send_command(link_context &link, uint8_t code, const uint8_t *payload, uint32_t address,
                  uint32_t count);

// CMD_UPLOAD with each block produced by `source` as it is about to go, for a payload
// that is not held in memory.
bool upload_blocks(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context);

// CMD_DOWNLOAD: `count` bytes from console memory at `address` into `into`.
bool download_into(link_context &link, uint32_t address, uint8_t *into, uint32_t count);

// CMD_DOWNLOAD with each block handed to `sink` as soon as it is acknowledged, for
// a caller that looks at the bytes as they come instead of keeping them all.
bool download_blocks(link_context &link, uint32_t address, uint32_t count, block_sink sink,
                     void *context);

} // namespace ferrule
