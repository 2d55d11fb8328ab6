#include "link/send_command.h"

#include "link/block_transfer.h"
#include "link/command_frame.h"
#include "link/link_context.h"

namespace {
// Built in one place: the command client is never re-entered.
command_frame frame_buffer;
} // namespace

bool send_command(uint8_t code, void *buffer, uint32_t address, uint32_t count) {
    build_frame(frame_buffer, code, address, count);
    if (!link_write(frame_buffer, FRAME_SIZE)) return false;
    uint8_t answer = 0;
    if (!link_read_byte(&answer) || answer != REPLY_GOOD) return false;

    block_policy policy{true, COMMAND_DAMAGE_BUDGET};
    if (code == CMD_FLASH) return true;
    if (code == CMD_DOWNLOAD) return receive_buffer(static_cast<uint8_t *>(buffer), count, policy);
    return send_buffer(static_cast<const uint8_t *>(buffer), count, policy);
}
