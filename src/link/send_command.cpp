#include "link/send_command.h"

#include "link/block_transfer.h"
#include "link/command_frame.h"

namespace ferrule {

namespace {

// Sends the frame and waits for the console to take it.
bool offer_frame(link_context &link, uint8_t code, uint32_t address, uint32_t count) {
    command_frame frame;
    build_frame(frame, code, address, count);
    if (!link_write(link, frame, FRAME_SIZE)) return false;
    uint8_t answer = 0;
    return link_read_byte(link, &answer) && answer == REPLY_GOOD;
}

} // namespace

bool send_command(link_context &link, uint8_t code, const uint8_t *payload, uint32_t address,
                  uint32_t count) {
    if (code == CMD_DOWNLOAD) return false; // data would flow the wrong way
    if (!offer_frame(link, code, address, count)) return false;
    if (code == CMD_FLASH) return true;
    block_policy policy{true, COMMAND_DAMAGE_BUDGET};
    return send_buffer(link, payload, count, policy);
}

bool upload_blocks(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context) {
    if (!offer_frame(link, CMD_UPLOAD, address, count)) return false;
    block_policy policy{true, COMMAND_DAMAGE_BUDGET};
    return send_blocks(link, count, source, context, policy);
}

bool download_into(link_context &link, uint32_t address, uint8_t *into, uint32_t count) {
    if (!offer_frame(link, CMD_DOWNLOAD, address, count)) return false;
    block_policy policy{true, COMMAND_DAMAGE_BUDGET};
    return receive_buffer(link, into, count, policy);
}

bool download_blocks(link_context &link, uint32_t address, uint32_t count, block_sink sink,
                     void *context) {
    if (!offer_frame(link, CMD_DOWNLOAD, address, count)) return false;
    block_policy policy{true, COMMAND_DAMAGE_BUDGET};
    return receive_blocks(link, count, sink, context, policy);
}

} // namespace ferrule
