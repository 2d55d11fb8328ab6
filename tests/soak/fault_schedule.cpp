/*
 * Draws random fault schedules sized to the traffic a run is expected to make, and turns them into
 * scenario text. Callers build up a traffic extent one command at a time; the pickers use its
 * totals as the ranges in which faults land, and the scenario then lists the chosen faults one per
 * line. All chance comes from the caller's random source, so adding, removing or reordering draws
 * changes the schedule a given seed leads to.
 */
#include "soak/fault_schedule.h"

#include <algorithm>

namespace {

constexpr uint32_t BLOCK_SIZE = 2048;
constexpr uint32_t PIECE_SIZE = 128;

const char *scenario_key(fault_kind kind) {
    switch (kind) {
    case fault_kind::adapter_absent:
        return "adapter";
    case fault_kind::open_fails:
        return "open_fails";
    case fault_kind::latency_fails:
        return "latency_fails";
    case fault_kind::close_fails:
        return "close_fails";
    case fault_kind::write_fails:
        return "write_fails";
    case fault_kind::read_fails:
        return "read_fails";
    case fault_kind::refuse_frame:
        return "refuse_frame";
    case fault_kind::damage_to_host:
        return "damage_to_host";
    case fault_kind::damage_to_console:
        return "damage_to_console";
    case fault_kind::damage_keeps_crc:
        return "damage_keeps_crc";
    case fault_kind::silent_after:
        return "silent_after";
    case fault_kind::answer_delay:
        return "answer_delay_ms";
    }
    return "?";
}

// A count in 1 .. a quarter past `expected`, so that some faults land past the end.
uint64_t somewhere_in(random_source &rng, uint64_t expected) {
    // The quarter is an integer division: 8 gives 1 to 10, but 3 gives only 1 to 3. The max turns
    // an expected 0 into the range 1 to 1.
    return rng.between(1, std::max<uint64_t>(expected + expected / 4, 1));
}

// 1 to 3 flipped blocks close together, so that some commands see their third.
void add_damage_burst(random_source &rng, fault_kind kind, uint64_t blocks, fault_schedule &into) {
    const uint64_t count = rng.between(1, 3);
    uint64_t at = rng.between(1, blocks + 1);
    // Positions only rise within a burst, so a duplicate can only come from an earlier draw; it is
    // skipped and the burst comes out shorter. With 10 blocks, a burst may hit 10, 11 and 13,
    // running past the end.
    for (uint64_t i = 0; i < count; ++i, at += rng.between(1, 2))
        if (!into.has(kind, at)) into.faults.push_back({kind, at});
}

} // namespace

// Both divisions round up. 5000 bytes make 3 blocks and 40 pieces: to the console that adds 44
// writes, 4 reads and 4 bytes back; to the host 4 writes, 44 reads and 5004 bytes back. Zero bytes
// still cost the frame and its one-byte answer.
void traffic::add_command(uint64_t bytes, bool to_console) {
    const uint64_t blocks = (bytes + BLOCK_SIZE - 1) / BLOCK_SIZE;
    const uint64_t pieces = (bytes + PIECE_SIZE - 1) / PIECE_SIZE;
    ++frames;
    ++writes;
    ++reads;
    ++bytes_from_console;
    writes += blocks; // verdicts
    reads += blocks;  // CRC bytes
    bytes_from_console += blocks;
    if (to_console) {
        writes += pieces;
        blocks_to_console += blocks;
    } else {
        reads += pieces;
        blocks_to_host += blocks;
        bytes_from_console += bytes;
    }
}

bool fault_schedule::has(fault_kind kind) const {
    return count(kind) != 0;
}

bool fault_schedule::has(fault_kind kind, uint64_t n) const {
    return std::any_of(faults.begin(), faults.end(),
                       [&](const fault &f) { return f.kind == kind && f.n == n; });
}

size_t fault_schedule::count(fault_kind kind) const {
    return static_cast<size_t>(std::count_if(faults.begin(), faults.end(),
                                             [&](const fault &f) { return f.kind == kind; }));
}

const fault *fault_schedule::first(fault_kind kind) const {
    const auto found =
        std::find_if(faults.begin(), faults.end(), [&](const fault &f) { return f.kind == kind; });
    // The pointer leads into the faults vector, so it holds only until that vector changes or the
    // schedule goes away.
    return found == faults.end() ? nullptr : &*found;
}

std::string fault_schedule::scenario() const {
    std::string lines = "latency_ms 1\n";
    for (const fault &f : faults) {
        lines += scenario_key(f.kind);
        // An absent adapter has no position, so its n is ignored. For silent_after n is a number
        // of bytes, so a value equal to EVERY_BLOCK is written there as a plain number.
        if (f.kind == fault_kind::adapter_absent)
            lines += " absent";
        else if (f.n == EVERY_BLOCK && f.kind != fault_kind::silent_after)
            lines += " every";
        else
            lines += " " + std::to_string(f.n);
        lines += "\n";
    }
    return lines;
}

fault_schedule pick_command_faults(random_source &rng, const traffic &extent, bool crc_blind_damage,
                                   bool silence) {
    fault_schedule schedule;
    // One schedule in five gets no draw at all, two in five get one. These are draws, not faults:
    // a burst can add three, a duplicate none.
    static const unsigned how_many[] = {0, 0, 1, 1, 1, 1, 2, 2, 3, 4};
    const unsigned wanted = how_many[rng.below(std::size(how_many))];
    const bool blind = crc_blind_damage && extent.blocks_to_console > 0;
    // Only the same kind at the same n is dropped; one kind may strike at several places.
    auto add = [&](fault_kind kind, uint64_t n) {
        if (!schedule.has(kind, n)) schedule.faults.push_back({kind, n});
    };
    for (unsigned i = 0; i < wanted; ++i) {
        // The number of cases sharing a branch is its weight: each damage direction has 3 chances
        // in 20, the default 2 (18 and 19).
        switch (rng.below(20)) {
        case 0:
        case 1:
        case 2:
            // Without blocks in the preferred direction the burst goes to the other one, and with
            // none in either the draw adds nothing.
            if (extent.blocks_to_host > 0)
                add_damage_burst(rng, fault_kind::damage_to_host, extent.blocks_to_host, schedule);
            else if (extent.blocks_to_console > 0)
                add_damage_burst(rng, fault_kind::damage_to_console, extent.blocks_to_console,
                                 schedule);
            break;
        case 3:
        case 4:
        case 5:
            if (extent.blocks_to_console > 0)
                add_damage_burst(rng, fault_kind::damage_to_console, extent.blocks_to_console,
                                 schedule);
            else if (extent.blocks_to_host > 0)
                add_damage_burst(rng, fault_kind::damage_to_host, extent.blocks_to_host, schedule);
            break;
        case 6:
        case 7:
            if (blind)
                add(fault_kind::damage_keeps_crc, rng.between(1, extent.blocks_to_console));
            else
                add(fault_kind::answer_delay, rng.between(1, 4));
            break;
        // The direction is tossed without regard to the extent, so it may be one in which the run
        // moves no blocks and the fault never bites.
        case 8:
            // A link so bad that no block gets through.
            add(rng.chance(50) ? fault_kind::damage_to_host : fault_kind::damage_to_console,
                EVERY_BLOCK);
            break;
        case 9:
            add(fault_kind::refuse_frame, somewhere_in(rng, extent.frames));
            break;
        case 10:
            // At most one silence per schedule. The + 1 lets it fall anywhere from before the
            // first byte to after the last expected one.
            if (silence && !schedule.has(fault_kind::silent_after))
                add(fault_kind::silent_after, rng.below(extent.bytes_from_console + 1));
            break;
        case 11:
        case 12:
            add(fault_kind::read_fails, somewhere_in(rng, extent.reads));
            break;
        case 13:
        case 14:
            add(fault_kind::write_fails, somewhere_in(rng, extent.writes));
            break;
        // Opens and closes serve directly as upper bounds here and below, so the extent must count
        // at least one of each.
        case 15:
            // A reopen after a reset, or the first open; now and then no adapter at all.
            if (rng.chance(10))
                add(fault_kind::adapter_absent, 1);
            else
                add(fault_kind::open_fails, rng.between(1, extent.opens));
            break;
        case 16:
            if (extent.latency_sets > 0)
                add(fault_kind::latency_fails, rng.between(1, extent.latency_sets));
            else
                add(fault_kind::close_fails, rng.between(1, extent.closes));
            break;
        case 17:
            add(fault_kind::close_fails, rng.between(1, extent.closes));
            break;
        default:
            if (!schedule.has(fault_kind::answer_delay))
                add(fault_kind::answer_delay, rng.between(1, 4));
            break;
        }
    }
    return schedule;
}

fault_schedule pick_session_faults(random_source &rng, const traffic &extent) {
    fault_schedule schedule;
    // Three in seven schedules stay without faults, three get one draw and one gets two. Only
    // reads, writes and bytes from the console are taken from the extent.
    static const unsigned how_many[] = {0, 0, 0, 1, 1, 1, 2};
    const unsigned wanted = how_many[rng.below(std::size(how_many))];
    auto add = [&](fault_kind kind, uint64_t n) {
        if (!schedule.has(kind, n)) schedule.faults.push_back({kind, n});
    };
    for (unsigned i = 0; i < wanted; ++i) {
        switch (rng.below(6)) {
        case 0:
            add(fault_kind::read_fails, somewhere_in(rng, extent.reads));
            break;
        case 1:
            add(fault_kind::write_fails, somewhere_in(rng, extent.writes));
            break;
        case 2:
            if (!schedule.has(fault_kind::silent_after))
                add(fault_kind::silent_after, rng.below(extent.bytes_from_console + 1));
            break;
        case 3:
            // The position is fixed at the first close, as it is for the open below, so drawing
            // either twice adds nothing.
            add(fault_kind::close_fails, 1);
            break;
        case 4:
            add(fault_kind::open_fails, 1);
            break;
        default:
            if (!schedule.has(fault_kind::answer_delay))
                add(fault_kind::answer_delay, rng.between(1, 3));
            break;
        }
    }
    return schedule;
}
