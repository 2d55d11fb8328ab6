/*
 * Offers the console a command frame, waits for its one-byte answer, then moves the data in
 * blocks. Uploads and downloads take the streamed path when the link is set to it and no count is
 * zero; otherwise each block waits for its CRC. A single download runs as a series of one part,
 * and send_command passes uploads to upload_blocks, so each direction makes that choice in one
 * place.
 */
#include "link/send_command.h"

#include "link/block_transfer.h"
#include "link/command_frame.h"
#include "link/protocol.h"
#include "link/streamed_commands.h"

namespace ferrule {

// False covers a failed write, a silent console and a refusal alike.
bool offer_frame(link_context &link, uint8_t code, uint32_t address, uint32_t count) {
    command_frame frame;
    build_frame(frame, code, address, count);
    if (!link_write(link, frame, FRAME_SIZE)) return false;
    uint8_t answer = 0;
    return link_read_byte(link, &answer) && answer == REPLY_GOOD;
}

bool send_command(link_context &link, uint8_t code, const uint8_t *payload, uint32_t address,
                  uint32_t count) {
    if (code == CMD_DOWNLOAD) return false; // data would flow the wrong way
    held_payload held{payload};
    // Only an upload streams: the block of CMD_EXECUTE starts a program once it is
    // taken, so it must be right before its verdict.
    if (code == CMD_UPLOAD) return upload_blocks(link, address, count, copy_from_held, &held);
    if (!offer_frame(link, code, address, count)) return false;
    // Here count is in pages, not bytes, so it must not reach send_blocks as a length.
    if (code == CMD_FLASH) return true;
    block_policy policy = command_policy();
    return send_blocks(link, count, copy_from_held, &held, policy);
}

bool upload_blocks(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context) {
    // stream_upload needs at least one byte, so an empty upload goes the stock way.
    if (link.streamed && count > 0) return stream_upload(link, address, count, source, context);
    if (!offer_frame(link, CMD_UPLOAD, address, count)) return false;
    block_policy policy = command_policy();
    return send_blocks(link, count, source, context, policy);
}

bool download_blocks(link_context &link, uint32_t address, uint32_t count, block_sink sink,
                     void *context) {
    const download_part whole{address, count, 0};
    return download_series(link, {&whole, 1}, sink, context, nullptr);
}

bool download_series(link_context &link, std::span<const download_part> parts, block_sink sink,
                     void *context, part_notice notice) {
    bool streams = link.streamed && !parts.empty();
    // One empty part makes the whole series go unstreamed.
    for (const download_part &part : parts)
        streams = streams && part.count > 0;
    if (streams) return stream_downloads(link, parts, sink, context, notice);
    for (uint32_t index = 0; index < parts.size(); ++index) {
        const download_part &part = parts[index];
        if (notice != nullptr) notice(context, index);
        if (!offer_frame(link, CMD_DOWNLOAD, part.address, part.count)) return false;
        // Block offsets start at 0 in each part: with part.offset 4096, the block at 2048 reaches
        // the sink at 6144.
        shifted_blocks into{nullptr, sink, context, part.offset};
        block_policy policy = command_policy();
        if (!receive_blocks(link, part.count, shifted_sink, &into, policy)) return false;
    }
    return true;
}

} // namespace ferrule
