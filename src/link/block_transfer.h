#pragma once
#include <cstdint>

#include "link/link_context.h"
#include "link/protocol.h"

namespace ferrule {

// The block handshake of a data phase (link/protocol.h). With block_writes::whole
// (link_context::writes) a block sent goes in one write, led by the verdict on the block
// before it.

// What the caller adds to the bare handshake.
struct block_policy {
    bool report;       // show the progress line before each block and a notice for each damaged one
    int damage_budget; // the call fails at the damaged block that brings it to 0; negative: no
                       // limit
    // When the call fails: give what the console sent since the last block that held back
    // to the link (link_give_back), to be read again as whatever it turns out to be.
    bool give_back = false;
    // Set by the call: the payload bytes in blocks that held, all of them on success.
    uint32_t confirmed = 0;
    bool progress = true; // with report: the progress line too, not only the notices
};

// What a policy shows, for the handshakes that share it: a phase of `total` bytes
// begins, a block with `remaining` bytes not yet acknowledged goes, the phase is done.
void progress_begin(link_context &link, const block_policy &policy, uint32_t total);
void progress_block(link_context &link, const block_policy &policy, uint32_t remaining);
void progress_end(link_context &link, const block_policy &policy, uint32_t total);
// A damaged block costs one unit of the budget; returns whether the call may go on.
bool take_damage(block_policy &policy);

// Produces the `length` payload bytes starting at `offset` into `block`. Called
// once per block; a resend reuses what it produced. False when it cannot: the phase
// ends there, as after a failed write, and nothing made up is sent.
using block_source = bool (*)(void *context, uint32_t offset, uint8_t *block, uint32_t length);
// Takes a block that arrived intact, at `offset` within the payload.
using block_sink = void (*)(void *context, uint32_t offset, const uint8_t *block, uint32_t length);

// A payload held whole in memory, as the context of copy_from_held.
struct held_payload {
    const uint8_t *bytes;
};
bool copy_from_held(void *context, uint32_t offset, uint8_t *block, uint32_t length);

// A payload's callback with what it is called with, travelling as one.
struct payload_source {
    block_source produce;
    void *context;
};
struct payload_sink {
    block_sink take;
    void *context;
};

// A source or sink seen from a range that starts `base` bytes into its payload, as the
// context of shifted_source or shifted_sink: offsets within the range become offsets
// within the payload.
struct shifted_blocks {
    block_source source;
    block_sink sink;
    void *context;
    uint32_t base;
};
bool shifted_source(void *context, uint32_t offset, uint8_t *block, uint32_t length);
void shifted_sink(void *context, uint32_t offset, const uint8_t *block, uint32_t length);

// A block to send with room before it for the verdict on the block before, which a
// whole-block write sends first.
struct outgoing_block {
    uint8_t bytes[1 + BLOCK_SIZE];
    uint8_t &verdict() { return bytes[0]; }
    uint8_t *data() { return bytes + 1; }
};

// Both return false as soon as any read or write moves less than asked (a read after the
// link's timeout of silence), or when the damage budget runs out, or when the source
// fails; nothing more is sent to the console then.
bool send_blocks(link_context &link, uint32_t length, block_source source, void *context,
                 block_policy &policy);
bool receive_blocks(link_context &link, uint32_t length, block_sink sink, void *context,
                    block_policy &policy);

} // namespace ferrule
