#include "link/streamed_commands.h"

#include <algorithm>
#include <vector>

#include "link/command_frame.h"
#include "link/crc8.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

// A block whose CRC did not match: its part, and its range within the part.
struct repair {
    uint32_t part;
    uint32_t offset;
    uint32_t length;
};

// A block whose CRC did not match costs the budget of its command and waits for its
// repair. False when the budget has run out.
bool note_damage(block_policy &policy, repair damaged, std::vector<repair> &repairs) {
    if (!take_damage(policy)) return false;
    repairs.push_back(damaged);
    return true;
}

// The repairs' own data phases wait for each CRC as the stock handshake does, under what
// is left of the budget, with notices but no progress lines of their own.
block_policy repair_policy(const block_policy &policy) {
    block_policy quiet = policy;
    quiet.progress = false;
    return quiet;
}

// Blocks of an upload sent BLOCKS_PER_WRITE to a write, each led by the verdict on the
// block before (the first block of all by nothing), kept until their CRC bytes are judged.
struct block_group {
    std::vector<uint8_t> bytes =
        std::vector<uint8_t>(size_t{CRCS_READ_TOGETHER} * (1 + BLOCK_SIZE));
    uint32_t first = 0; // the offset of its first block
    uint32_t count = 0; // its blocks; 0 past the end
};

// Fills `group` with the blocks from its first on and writes them, BLOCKS_PER_WRITE
// blocks a write: the console sees the same bytes as from a block a write, and meets no
// turnaround of the host's inside a write.
bool send_group(link_context &link, uint32_t length, payload_source from,
                const block_policy &policy, block_group &group) {
    size_t used = 0;
    size_t written = 0;
    uint32_t offset = group.first;
    for (group.count = 0; group.count < CRCS_READ_TOGETHER && offset < length; ++group.count) {
        const uint32_t size = std::min(length - offset, BLOCK_SIZE);
        if (offset > 0) group.bytes[used++] = BLOCK_NEXT;
        if (!from.produce(from.context, offset, group.bytes.data() + used, size)) return false;
        progress_block(link, policy, length - offset);
        used += size;
        offset += size;
        const bool write_full = (group.count + 1) % BLOCKS_PER_WRITE == 0;
        if (!write_full && offset < length) continue;
        if (!link_write(link, group.bytes.data() + written, static_cast<int>(used - written)))
            return false;
        written = used;
    }
    return true;
}

// Reads the CRC bytes of a group sent before and judges each block by its own.
bool judge_group(link_context &link, uint32_t length, const block_group &group,
                 block_policy &policy, std::vector<repair> &repairs) {
    uint8_t theirs[CRCS_READ_TOGETHER];
    if (!link_read(link, theirs, static_cast<int>(group.count))) return false;
    const uint8_t *data = group.bytes.data() + (group.first > 0 ? 1 : 0);
    for (uint32_t k = 0, at = group.first; k < group.count; ++k) {
        const uint32_t size = std::min(length - at, BLOCK_SIZE);
        const bool intact = theirs[k] == crc8(data, size);
        if (!intact && !note_damage(policy, repair{0, at, size}, repairs)) return false;
        data += size + 1;
        at += size;
    }
    return true;
}

// The streamed data phase of an upload, CRCS_READ_TOGETHER blocks to a group. The CRC
// bytes of each group are read once the next group has been written: by then the console
// has sent them all, so one USB transfer brings them.
bool stream_blocks_out(link_context &link, uint32_t length, payload_source from,
                       block_policy &policy, std::vector<repair> &repairs) {
    block_group groups[2];
    progress_begin(link, policy, length);
    uint32_t sent = 0;
    for (uint32_t g = 0;; ++g) {
        block_group &now = groups[g % 2];
        now.first = sent;
        now.count = 0;
        if (sent < length && !send_group(link, length, from, policy, now)) return false;
        for (uint32_t k = 0; k < now.count; ++k)
            sent += std::min(length - sent, BLOCK_SIZE);
        if (g > 0 && !judge_group(link, length, groups[(g + 1) % 2], policy, repairs)) return false;
        if (now.count == 0) break;
    }
    if (!link_write_byte(link, BLOCK_NEXT)) return false;
    progress_end(link, policy, length);
    return true;
}

// The host bytes of a download series, written a few blocks ahead of the reading: a
// verdict for each block and, after the verdict on a part's last block, the next part's
// frame.
struct verdict_writer {
    std::span<const download_part> parts;
    uint32_t part = 0;     // the part of the block the next verdict is for
    uint32_t position = 0; // that block's offset within the part
    uint32_t ahead = 0;    // verdicts written for blocks not yet read

    bool done() const { return part == parts.size(); }

    // Tops up the verdicts ahead of the block about to be read, in one write, once no
    // more than VERDICTS_TOP_UP_AT are left.
    bool top_up(link_context &link) {
        uint8_t bytes[VERDICTS_AHEAD * (1 + FRAME_SIZE)];
        int used = 0;
        if (ahead > VERDICTS_TOP_UP_AT) return true;
        while (ahead < VERDICTS_AHEAD && !done()) {
            bytes[used++] = BLOCK_NEXT;
            ++ahead;
            position += std::min(parts[part].count - position, BLOCK_SIZE);
            if (position < parts[part].count) continue;
            position = 0;
            if (++part == parts.size()) break;
            build_frame(bytes + used, CMD_DOWNLOAD, parts[part].address, parts[part].count);
            used += FRAME_SIZE;
        }
        return used == 0 || link_write(link, bytes, used);
    }
};

// What the streamed data phases of a download series work with: the host's bytes ahead
// of the reading, where the blocks go, each part's policy, the blocks to repair, and the
// block being read with its CRC byte.
struct series_reading {
    verdict_writer writer;
    payload_sink into;
    std::vector<block_policy> &policies;
    std::vector<repair> &repairs;
    std::vector<uint8_t> block = std::vector<uint8_t>(BLOCK_SIZE + 1);
};

// One part of a download series, streamed. Its frame went ahead with the verdicts on
// the part before; the console's answer to it comes before its first block. Each block
// is read with its CRC byte behind it; one that arrived intact goes to the sink at once.
bool stream_part_in(link_context &link, series_reading &series, uint32_t index) {
    const download_part &part = series.writer.parts[index];
    block_policy &policy = series.policies[index];
    std::vector<uint8_t> &block = series.block;
    progress_begin(link, policy, part.count);
    for (uint32_t offset = 0; offset < part.count; offset += BLOCK_SIZE) {
        if (!series.writer.top_up(link)) return false;
        uint8_t answer = REPLY_GOOD;
        const bool answered = offset > 0 || index == 0 || link_read_byte(link, &answer);
        if (!answered || answer != REPLY_GOOD) return false;
        const uint32_t size = std::min(part.count - offset, BLOCK_SIZE);
        progress_block(link, policy, part.count - offset);
        if (!link_read(link, block.data(), static_cast<int>(size) + 1)) return false;
        --series.writer.ahead;
        const bool intact = block[size] == crc8(block.data(), size);
        if (intact) series.into.take(series.into.context, part.offset + offset, block.data(), size);
        if (!intact && !note_damage(policy, repair{index, offset, size}, series.repairs))
            return false;
    }
    progress_end(link, policy, part.count);
    return true;
}

// The streamed data phases of a download series, part after part; `notice`, when given,
// is called before each part's data.
bool stream_blocks_in(link_context &link, series_reading &series, part_notice notice) {
    for (uint32_t index = 0; index < series.writer.parts.size(); ++index) {
        if (notice != nullptr) notice(series.into.context, index);
        if (!stream_part_in(link, series, index)) return false;
    }
    return true;
}

} // namespace

bool stream_upload(link_context &link, uint32_t address, uint32_t count, block_source source,
                   void *context) {
    if (!offer_frame(link, CMD_UPLOAD, address, count)) return false;
    block_policy policy = command_policy();
    std::vector<repair> repairs;
    if (!stream_blocks_out(link, count, {source, context}, policy, repairs)) return false;
    for (const repair &r : repairs) {
        shifted_blocks from{source, nullptr, context, r.offset};
        block_policy again = repair_policy(policy);
        if (!offer_frame(link, CMD_UPLOAD, address + r.offset, r.length) ||
            !send_blocks(link, r.length, shifted_source, &from, again))
            return false;
        policy.damage_budget = again.damage_budget;
    }
    return true;
}

bool stream_downloads(link_context &link, std::span<const download_part> parts, block_sink sink,
                      void *context, part_notice notice) {
    if (!offer_frame(link, CMD_DOWNLOAD, parts[0].address, parts[0].count)) return false;
    std::vector<block_policy> policies(parts.size(), command_policy());
    std::vector<repair> repairs;
    series_reading series{verdict_writer{parts}, {sink, context}, policies, repairs};
    if (!stream_blocks_in(link, series, notice)) return false;
    for (const repair &r : repairs) {
        const download_part &part = parts[r.part];
        shifted_blocks into{nullptr, sink, context, part.offset + r.offset};
        block_policy again = repair_policy(policies[r.part]);
        if (!offer_frame(link, CMD_DOWNLOAD, part.address + r.offset, r.length) ||
            !receive_blocks(link, r.length, shifted_sink, &into, again))
            return false;
        policies[r.part].damage_budget = again.damage_budget;
    }
    return true;
}

} // namespace ferrule
