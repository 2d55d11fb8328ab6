#include "link/block_transfer.h"

#include <algorithm>
#include <cstring>

#include "common/reporter.h"
#include "link/crc8.h"
#include "link/link_context.h"
#include "link/protocol.h"

namespace ferrule {

void progress_begin(link_context &link, const block_policy &policy, uint32_t total) {
    if (policy.report && policy.progress && total > 0 && link.progress != nullptr)
        link.progress->begin(*link.progress, total);
}

// The plain line ends in a carriage return; the reporter shows it at once, so that a
// terminal shows the count as it falls.
void progress_block(link_context &link, const block_policy &policy, uint32_t remaining) {
    if (!policy.report || !policy.progress) return;
    if (link.progress != nullptr) {
        link.progress->block(*link.progress, remaining, link.purpose);
        return;
    }
    report(report_level::progress, "%d bytes remaining...\r", static_cast<int>(remaining));
}

// The phase has succeeded.
void progress_end(link_context &link, const block_policy &policy, uint32_t total) {
    if (policy.report && policy.progress && total > 0 && link.progress != nullptr)
        link.progress->end(*link.progress);
}

bool copy_from_held(void *context, uint32_t offset, uint8_t *block, uint32_t length) {
    memcpy(block, static_cast<const held_payload *>(context)->bytes + offset, length);
    return true;
}

bool shifted_source(void *context, uint32_t offset, uint8_t *block, uint32_t length) {
    const auto *s = static_cast<const shifted_blocks *>(context);
    return s->source(s->context, s->base + offset, block, length);
}

void shifted_sink(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    const auto *s = static_cast<const shifted_blocks *>(context);
    s->sink(s->context, s->base + offset, block, length);
}

bool take_damage(block_policy &policy) {
    if (policy.report) report_line(report_level::note, "\nretry...");
    if (policy.damage_budget < 0) return true;
    --policy.damage_budget;
    return policy.damage_budget > 0;
}

namespace {

// Reads the console's CRC of the block and decides the verdict: BLOCK_NEXT when it
// matches ours, BLOCK_AGAIN while the damage budget lasts. False when the read fails
// or the budget runs out; nothing is to be sent then.
bool judge_block(link_context &link, const uint8_t *block, uint32_t length, block_policy &policy,
                 uint8_t *verdict) {
    uint8_t theirs = 0;
    if (!link_read_byte(link, &theirs)) return false;
    *verdict = theirs == crc8(block, length) ? BLOCK_NEXT : BLOCK_AGAIN;
    return *verdict == BLOCK_NEXT || take_damage(policy);
}

// Writes the block whole, led by the waiting verdict when `lead_verdict`, or in
// PIECE_SIZE pieces.
bool write_block(link_context &link, outgoing_block &out, uint32_t length, bool lead_verdict) {
    if (link.writes == block_writes::whole) {
        const uint8_t *first = lead_verdict ? out.bytes : out.data();
        return link_write(link, first, static_cast<int>(length) + (lead_verdict ? 1 : 0));
    }
    const uint8_t *block = out.data();
    for (uint32_t moved = 0; moved < length;) {
        const int piece = static_cast<int>(std::min<uint32_t>(length - moved, PIECE_SIZE));
        if (!link_write(link, block + moved, piece)) return false;
        moved += static_cast<uint32_t>(piece);
    }
    return true;
}

// While the phase runs, the link records what the console sends, and forgets it at each
// block that holds: what is left when the phase fails was never confirmed.
static_assert(REREAD_CAPACITY >= static_cast<int>(BLOCK_SIZE) + 1,
              "a dropped phase gives back at least a block and its CRC byte");
struct unconfirmed_record {
    link_context &link;
    block_policy &policy;
    unconfirmed_record(link_context &l, block_policy &p) : link(l), policy(p) {
        policy.confirmed = 0;
        if (policy.give_back) link_record_start(link);
    }
    void held(uint32_t size) {
        policy.confirmed += size;
        if (policy.give_back) link_record_forget(link);
    }
    // The phase ends, failed unless `done`.
    bool end(bool done) {
        if (policy.give_back) link_record_stop(link, !done);
        return done;
    }
};

bool send_each_block(link_context &link, uint32_t length, payload_source from, block_policy &policy,
                     unconfirmed_record &record) {
    // With whole-block writes the verdict on a block waits in front of the next block
    // and leads its write, rather than costing a USB transfer of its own; the last
    // verdict goes alone.
    outgoing_block out;
    uint32_t position = 0;
    bool produced = false;
    bool verdict_waits = false;
    progress_begin(link, policy, length);
    while (position < length) {
        const uint32_t size = std::min(length - position, BLOCK_SIZE);
        if (!produced && !from.produce(from.context, position, out.data(), size)) return false;
        produced = true;
        progress_block(link, policy, length - position);
        if (!write_block(link, out, size, verdict_waits)) return false;
        if (!judge_block(link, out.data(), size, policy, &out.verdict())) return false;
        if (out.verdict() == BLOCK_NEXT) {
            record.held(size);
            position += size;
            produced = false;
        }
        verdict_waits = link.writes == block_writes::whole && position < length;
        if (!verdict_waits && !link_write_byte(link, out.verdict())) return false;
    }
    progress_end(link, policy, length);
    return true;
}

bool receive_each_block(link_context &link, uint32_t length, payload_sink into,
                        block_policy &policy, unconfirmed_record &record) {
    uint8_t block[BLOCK_SIZE];
    uint32_t position = 0;
    progress_begin(link, policy, length);
    while (position < length) {
        const uint32_t size = std::min(length - position, BLOCK_SIZE);
        progress_block(link, policy, length - position);
        for (uint32_t moved = 0; moved < size;) {
            const int piece = static_cast<int>(std::min<uint32_t>(size - moved, PIECE_SIZE));
            if (!link_read(link, block + moved, piece)) return false;
            moved += static_cast<uint32_t>(piece);
        }
        uint8_t verdict = BLOCK_AGAIN;
        if (!judge_block(link, block, size, policy, &verdict) || !link_write_byte(link, verdict))
            return false;
        if (verdict == BLOCK_NEXT) {
            record.held(size);
            into.take(into.context, position, block, size);
            position += size;
        }
    }
    progress_end(link, policy, length);
    return true;
}

} // namespace

bool send_blocks(link_context &link, uint32_t length, block_source source, void *context,
                 block_policy &policy) {
    unconfirmed_record record(link, policy);
    return record.end(send_each_block(link, length, {source, context}, policy, record));
}

bool receive_blocks(link_context &link, uint32_t length, block_sink sink, void *context,
                    block_policy &policy) {
    unconfirmed_record record(link, policy);
    return record.end(receive_each_block(link, length, {sink, context}, policy, record));
}

} // namespace ferrule
