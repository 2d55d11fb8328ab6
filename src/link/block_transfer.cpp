#include "link/block_transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/command_frame.h"
#include "link/crc8.h"
#include "link/link_context.h"

namespace {

// The line ends in a carriage return, which line buffering would hold back: flushed
// so that a terminal shows the count as it falls.
void print_progress(const block_policy &policy, uint32_t remaining) {
    if (!policy.report) return;
    printf("%d bytes remaining...\r", static_cast<int>(remaining));
    fflush(stdout);
}

// A damaged block costs one unit of the budget; returns whether the block may be sent again.
bool take_damage(block_policy &policy) {
    if (policy.report) puts("\nretry...");
    if (policy.damage_budget < 0) return true;
    --policy.damage_budget;
    return policy.damage_budget > 0;
}

// Settles one block: true in `accepted` when the console's CRC matches ours.
bool settle_block(link_context &link, const uint8_t *block, uint32_t length, block_policy &policy,
                  bool *accepted) {
    uint8_t theirs = 0;
    if (!link_read_byte(link, &theirs)) return false;
    *accepted = theirs == crc8(block, length);
    if (*accepted) return link_write_byte(link, BLOCK_NEXT);
    return take_damage(policy) && link_write_byte(link, BLOCK_AGAIN);
}

void copy_from_buffer(void *context, uint32_t offset, uint8_t *block, uint32_t length) {
    memcpy(block, static_cast<const uint8_t *>(context) + offset, length);
}

void copy_to_buffer(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    memcpy(static_cast<uint8_t *>(context) + offset, block, length);
}

} // namespace

bool send_blocks(link_context &link, uint32_t length, block_source source, void *context,
                 block_policy &policy) {
    uint8_t block[BLOCK_SIZE];
    uint32_t position = 0;
    bool produced = false;
    while (position < length) {
        const uint32_t size = std::min(length - position, BLOCK_SIZE);
        if (!produced) source(context, position, block, size);
        produced = true;
        print_progress(policy, length - position);
        for (uint32_t moved = 0; moved < size;) {
            const int piece = static_cast<int>(std::min<uint32_t>(size - moved, PIECE_SIZE));
            if (!link_write(link, block + moved, piece)) return false;
            moved += static_cast<uint32_t>(piece);
        }
        bool accepted = false;
        if (!settle_block(link, block, size, policy, &accepted)) return false;
        if (accepted) {
            position += size;
            produced = false;
        }
    }
    return true;
}

bool receive_blocks(link_context &link, uint32_t length, block_sink sink, void *context,
                    block_policy &policy) {
    uint8_t block[BLOCK_SIZE];
    uint32_t position = 0;
    while (position < length) {
        const uint32_t size = std::min(length - position, BLOCK_SIZE);
        print_progress(policy, length - position);
        for (uint32_t moved = 0; moved < size;) {
            const int piece = static_cast<int>(std::min<uint32_t>(size - moved, PIECE_SIZE));
            if (!link_read(link, block + moved, piece)) return false;
            moved += static_cast<uint32_t>(piece);
        }
        bool accepted = false;
        if (!settle_block(link, block, size, policy, &accepted)) return false;
        if (accepted) {
            sink(context, position, block, size);
            position += size;
        }
    }
    return true;
}

bool send_buffer(link_context &link, const uint8_t *buffer, uint32_t length, block_policy &policy) {
    return send_blocks(link, length, copy_from_buffer, const_cast<uint8_t *>(buffer), policy);
}

bool receive_buffer(link_context &link, uint8_t *buffer, uint32_t length, block_policy &policy) {
    return receive_blocks(link, length, copy_to_buffer, buffer, policy);
}
