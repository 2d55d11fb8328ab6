#include "scripted_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "common/reporter.h"
#include "link/block_transfer.h"
#include "link/protocol.h"
#include "link/send_command.h"

using namespace ferrule;

// Does not return, and callers lean on that: the last two cases of scripted_console::read have no
// return of their own, and targets go on to use what they have just checked.
void finding(const char *what, const char *detail) {
    // Straight to descriptor 2: a target may have pointed stderr elsewhere.
    dprintf(STDERR_FILENO, "finding: %s %s\n", what, detail);
    abort();
}

namespace {

// The table the product holds as a constant, worked out here from the polynomial.
struct crc_table {
    uint8_t entry[256];
    // Runs each byte value through eight shifts, lowest bit first, folding in 0x8C whenever a 1
    // drops out. Value 1 goes 8C, 46, 23, 9D, C2, 61, BC, 5E, so entry[1] is 0x5E.
    crc_table() {
        for (int value = 0; value < 256; ++value) {
            auto crc = static_cast<uint8_t>(value);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? static_cast<uint8_t>((crc >> 1) ^ 0x8C)
                                     : static_cast<uint8_t>(crc >> 1);
            entry[value] = crc;
        }
    }
};
// Filled during static initialisation, so a static initialiser in another source file must not
// call reference_crc8: the table may still be zero then.
const crc_table CRC_TABLE;

} // namespace

// The register is a single byte, so each step is just a lookup of register XOR data byte. It
// starts at 0xFF: no data gives 0xFF, the single byte 0xFF gives entry[0], which is 0, and 0xFE
// gives entry[1], 0x5E.
uint8_t reference_crc8(const uint8_t *data, size_t length) {
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < length; ++i)
        crc = CRC_TABLE.entry[crc ^ data[i]];
    return crc;
}

void store_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    memcpy(static_cast<uint8_t *>(context) + offset, block, length);
}

// The first byte taken is the most significant: 0x01 then 0x02 gives 258. Beyond four bytes the
// earliest ones are shifted out.
uint32_t choices::number(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | byte();
    return value;
}

segment_bytes be32_bytes(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Ten bytes: the code, both numbers with their high byte first, and a CRC over those nine. The
// closing 0 only holds the place that the CRC then fills.
std::vector<uint8_t> frame_bytes(uint8_t code, uint32_t first, uint32_t second) {
    std::vector<uint8_t> frame{code,
                               static_cast<uint8_t>(first >> 24),
                               static_cast<uint8_t>(first >> 16),
                               static_cast<uint8_t>(first >> 8),
                               static_cast<uint8_t>(first),
                               static_cast<uint8_t>(second >> 24),
                               static_cast<uint8_t>(second >> 16),
                               static_cast<uint8_t>(second >> 8),
                               static_cast<uint8_t>(second),
                               0};
    frame.back() = reference_crc8(frame.data(), frame.size() - 1);
    return frame;
}

namespace {

// What the host reported for standard output since the last clear_reports.
std::string reported_on_stdout;

// Errors, warnings and record-only levels are left out, so printed() can be compared with the
// expected standard output alone.
bool keep_stdout_text(void *, report_level level, std::string_view text) {
    if (level != report_level::error && level != report_level::warning && !record_only(level))
        reported_on_stdout += text;
    return true;
}

bool nothing_to_flush(void *) {
    return true;
}

} // namespace

void capture_reports() {
    set_report_sink({keep_stdout_text, nothing_to_flush, nullptr});
}

void clear_reports() {
    reported_on_stdout.clear();
}

std::string printed() {
    return reported_on_stdout;
}

// A xorshift generator, so a size and seed reproduce the same bytes, and a shorter request is a
// prefix of a longer one. The state must not be 0, from which xorshift cannot leave; no seed from
// 0 to 255 makes the starting XOR 0.
std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 0x9E3779B9u ^ (uint32_t{seed} * 0x01000193u);
    for (uint8_t &b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state >> 11);
    }
    return bytes;
}

// Each pass looks at the front segment, and steps that yield nothing to the host are dropped and
// the next one tried. A result of 0 is an empty read and a negative one is a failed read.
int scripted_console::read(uint8_t *data, int size) {
    for (;;) {
        if (script.empty()) {
            // A refill that returns true must have added a segment, or this loop keeps calling it.
            if (!refill || !refill()) return 0;
            continue;
        }
        segment &next = script.front();
        switch (next.kind) {
        case segment::CONSOLE_SENDS: {
            const size_t left = next.bytes.size() - next.done;
            if (left == 0) {
                script.pop_front();
                continue;
            }
            // A read stops at the end of its segment even when the host asks for more, so a block
            // and the CRC byte queued after it arrive in separate reads. A chunk of 0 sets no
            // further limit.
            size_t n = std::min(left, static_cast<size_t>(std::max(size, 0)));
            if (next.chunk > 0) n = std::min(n, static_cast<size_t>(next.chunk));
            memcpy(data, next.bytes.data() + next.done, n);
            next.done += n;
            if (next.done == next.bytes.size()) script.pop_front();
            return static_cast<int>(n);
        }
        case segment::QUIET:
            if (next.empties <= 0) {
                script.pop_front();
                continue;
            }
            // The last empty read removes the segment: with empties at 2, two reads return 0 and
            // the third reaches what follows.
            if (--next.empties == 0) script.pop_front();
            return 0;
        case segment::READ_FAILS:
            script.pop_front();
            return -1;
        case segment::HOST_SENDS:
            finding("the host waits for the console while it owes it an answer");
        case segment::END:
            finding("the host reads after the exchange has ended");
        }
    }
}

// Works in two passes: the first looks ahead for a scripted failure among the segments this write
// would reach, the second compares the bytes and uses the segments up. One write may span several
// segments, and one segment may be filled by several writes.
int scripted_console::write(const uint8_t *data, int size) {
    if (size <= 0) return 0;
    // A write fails as a whole when any segment it would carry is set to fail; the
    // console takes none of it, and the host must then stop.
    size_t covered = 0;
    for (size_t i = 0; i < script.size() && covered < static_cast<size_t>(size); ++i) {
        const segment &s = script[i];
        // Only the look-ahead ends here; if the write really runs past the host's segments, the
        // second pass reports it.
        if (s.kind != segment::HOST_SENDS) break;
        if (s.fail_write != 0) {
            // A negative setting is returned as it is, a positive one becomes a write one byte
            // short: 9 for a write of 10.
            const int result = s.fail_write < 0 ? s.fail_write : size - 1;
            // The segments ahead of the failing one go with it, since the same write carried them.
            // Their bytes are not compared and their on_sent callbacks do not run.
            script.pop_front(i + 1);
            return result;
        }
        covered += s.bytes.size() - s.done;
    }
    for (int at = 0; at < size;) {
        if (script.empty() || script.front().kind != segment::HOST_SENDS) {
            char detail[64];
            snprintf(detail, sizeof detail, "(byte 0x%02X)", data[at]);
            finding("the host sends what the console does not wait for", detail);
        }
        segment &next = script.front();
        const size_t n = std::min(next.bytes.size() - next.done, static_cast<size_t>(size - at));
        uint8_t *expected = next.bytes.data() + next.done;
        // The host's own bytes replace the placeholder, so that on_sent below is handed what was
        // really sent.
        if (next.any_bytes) {
            memcpy(expected, data + at, n);
        } else if (memcmp(expected, data + at, n) != 0) {
            size_t wrong = 0;
            // Needs no bound, because memcmp has just found a difference within these n bytes.
            while (expected[wrong] == data[at + static_cast<int>(wrong)])
                ++wrong;
            char detail[80];
            snprintf(detail, sizeof detail, "(0x%02X where 0x%02X belongs, byte %zu of %zu)",
                     data[at + static_cast<int>(wrong)], expected[wrong], next.done + wrong,
                     next.bytes.size());
            finding("the host sends the wrong byte", detail);
        }
        next.done += n;
        at += static_cast<int>(n);
        if (next.done == next.bytes.size()) {
            // Moved out and popped before the callback runs, so on_sent may change the script
            // without disturbing the bytes it is reading.
            const segment sent = std::move(next);
            script.pop_front();
            if (sent.on_sent) sent.on_sent(sent.bytes.data());
        }
    }
    return size;
}

// Empty data adds no segment, which lets a block cut at its first byte be queued like any other.
void scripted_console::console_sends(segment_bytes bytes, int chunk) {
    if (bytes.empty()) return;
    segment s{segment::CONSOLE_SENDS, std::move(bytes)};
    s.chunk = chunk;
    script.push_back(std::move(s));
}

// fail_write of 0 lets the write through, a negative value is what the write returns, and a
// positive one makes it fall a byte short.
void scripted_console::host_sends(segment_bytes bytes, int fail_write) {
    segment s{segment::HOST_SENDS, std::move(bytes)};
    s.fail_write = fail_write;
    script.push_back(std::move(s));
}

void scripted_console::quiet(int empties) {
    if (empties <= 0) return;
    segment s{segment::QUIET};
    s.empties = empties;
    script.push_back(std::move(s));
}

void scripted_console::read_fails() {
    script.push_back(segment{segment::READ_FAILS});
}

// The marker is not used up: any read or write that reaches it is a finding, whereas on an empty
// script without a refill a read would just return 0.
void scripted_console::end() {
    script.push_back(segment{segment::END});
}

// A segment used only in part still counts as unfinished, so a host that gives up before the
// scripted silence is over is caught too.
bool scripted_console::finished() const {
    return script.empty() || (script.size() == 1 && script.front().kind == segment::END);
}

namespace {

// What the input makes of one block's passage.
enum block_fault {
    CLEAN,
    STALL,          // a few empty reads first, fewer than the host gives up after
    DAMAGED,        // a byte changes on the way; the CRC byte is the true block's
    DAMAGED_AS_CRC, // a byte changes, and the CRC byte matches what arrived
    WRONG_CRC,      // the block arrives whole; the CRC byte is wrong
    SILENT,         // the console stops in the middle and says nothing more
    READ_ERROR,     // a read fails outright
    WRITE_FAILS,    // the host's write of the block or of its verdict fails or falls short
};

struct block_choice {
    block_fault fault;
    int chunk; // CLEAN: bytes a read brings at most
};

// One input byte decides, whatever the rules allow, and a fault they exclude turns into CLEAN. 192
// of the 256 values are CLEAN, so that long transfers often get through; their low seven bits are
// the chunk, 0x45 giving reads of at most 69 bytes and 0x80 giving no limit.
block_choice choose(choices &input, const phase_rules &rules) {
    const uint8_t fate = input.byte();
    if (fate < 0xC0) return {CLEAN, fate & 0x7F};
    if (fate < 0xD0) return {STALL, 0};
    if (fate < 0xE0) return {DAMAGED, 0};
    if (fate < 0xE8) return {WRONG_CRC, 0};
    if (fate < 0xEC) return {DAMAGED_AS_CRC, 0};
    if (fate < 0xF4) return {rules.silence ? SILENT : CLEAN, 0};
    if (!rules.faults_end) return {CLEAN, 0};
    return {fate < 0xFA ? READ_ERROR : WRITE_FAILS, 0};
}

int failed_write_result(choices &input) {
    return (input.byte() & 1) != 0 ? -1 : 1; // an adapter error, or a short write
}

// Called once per attempt with the current block still counted, so a resent block prints the same
// figure again.
void progress(phase_outcome &outcome, const phase_rules &rules, size_t remaining) {
    if (!rules.report) return;
    char line[64];
    snprintf(line, sizeof line, "%d bytes remaining...\r", static_cast<int>(remaining));
    outcome.text += line;
}

// A damaged block: true while the budget allows a resend.
bool damaged(phase_outcome &outcome, const phase_rules &rules, int &damage) {
    // The retry line is expected even when the budget has just run out. The caller's count covers
    // the whole transfer, not one block: with a budget of 3, two damaged blocks are resent and the
    // third ends it. A negative budget has no limit.
    if (rules.report) outcome.text += "\nretry...\n";
    return rules.damage_budget < 0 || ++damage < rules.damage_budget;
}

} // namespace

// Scripts a download. Each pass is one attempt at the block at position, which moves on only after
// an intact attempt, so a damaged block is scripted again with a fate of its own. The outcome
// holds at each return exactly what a correct host should have by then.
phase_outcome console_sends_blocks(scripted_console &console, choices &input,
                                   const std::vector<uint8_t> &data, const phase_rules &rules) {
    phase_outcome outcome{true, {}, {}, 0, {}};
    int damage = 0;
    for (size_t position = 0; position < data.size();) {
        const size_t size = std::min<size_t>(data.size() - position, BLOCK_SIZE);
        const uint8_t *block = data.data() + position;
        progress(outcome, rules, data.size() - position);
        const block_choice choice = choose(input, rules);
        std::vector<uint8_t> sent(block, block + size);
        uint8_t sent_crc = reference_crc8(block, size); // of the bytes that go out
        uint8_t crc = sent_crc;                         // the CRC byte that follows them
        switch (choice.fault) {
        case DAMAGED:
        case DAMAGED_AS_CRC:
            // The OR with 1 keeps the mask from being 0, so the byte does change, and a change
            // within one byte always alters a CRC-8. DAMAGED therefore cannot pass as intact by
            // chance.
            sent[input.number(2) % size] ^= static_cast<uint8_t>(input.byte() | 1);
            sent_crc = reference_crc8(sent.data(), size);
            if (choice.fault == DAMAGED_AS_CRC) crc = sent_crc;
            break;
        case WRONG_CRC:
            crc ^= static_cast<uint8_t>(input.byte() | 1);
            break;
        case SILENT:
        case READ_ERROR: {
            // Cut anywhere from the first byte to the CRC byte.
            const size_t cut = input.number(2) % (size + 1);
            console.console_sends(segment_bytes(sent.data(), cut));
            // unconfirmed gathers everything put on the line since the last accepted block,
            // damaged attempts included, and is emptied when an attempt is accepted.
            outcome.unconfirmed.insert(outcome.unconfirmed.end(), sent.begin(),
                                       sent.begin() + static_cast<long>(cut));
            if (choice.fault == SILENT)
                console.quiet(EMPTY_READS_TO_GIVE_UP);
            else
                console.read_fails();
            outcome.completes = false;
            return outcome;
        }
        case STALL:
            console.quiet(1 + input.byte() % (EMPTY_READS_TO_GIVE_UP - 1));
            break;
        default:
            break;
        }
        console.console_sends(sent, choice.chunk);
        console.console_sends({crc});
        outcome.unconfirmed.insert(outcome.unconfirmed.end(), sent.begin(), sent.end());
        outcome.unconfirmed.push_back(crc);
        // Compared with the CRC of the bytes that go out, not of the true block. DAMAGED_AS_CRC
        // thus counts as intact, as the host cannot tell, and received gets the altered bytes.
        const bool intact = crc == sent_crc;
        const int fail = choice.fault == WRITE_FAILS ? failed_write_result(input) : 0;
        if (!intact && !damaged(outcome, rules, damage)) {
            outcome.completes = false; // the third damaged block: no verdict
            return outcome;
        }
        console.host_sends({intact ? BLOCK_NEXT : BLOCK_AGAIN}, fail);
        // The block arrived whole, but its verdict did not get out, so it stays in unconfirmed and
        // is not added to received.
        if (fail != 0) {
            outcome.completes = false;
            return outcome;
        }
        if (intact) {
            outcome.received.insert(outcome.received.end(), sent.begin(), sent.end());
            outcome.unconfirmed.clear();
            position += size;
        }
    }
    return outcome;
}

// Scripts an upload, the mirror of console_sends_blocks. The host learns of damage only through
// the CRC byte sent back, so DAMAGED and WRONG_CRC come to the same thing here, and DAMAGED_AS_CRC
// passes as a clean block.
phase_outcome host_sends_blocks(scripted_console &console, choices &input,
                                const std::vector<uint8_t> &data, const phase_rules &rules) {
    phase_outcome outcome{true, {}, {}, 0, {}};
    int damage = 0;
    bool fresh = true; // the block at `position` has not been produced yet
    for (size_t position = 0; position < data.size();) {
        const size_t size = std::min<size_t>(data.size() - position, BLOCK_SIZE);
        const uint8_t *block = data.data() + position;
        // Counted once per block, before its fate is known: a resend adds nothing, while a block
        // whose write fails still counts.
        if (fresh) ++outcome.blocks_produced;
        fresh = false;
        progress(outcome, rules, data.size() - position);
        const block_choice choice = choose(input, rules);
        // With whole blocks the verdict before this block goes in the same write, so a
        // failed block write takes that verdict with it.
        const int fail_block = choice.fault == WRITE_FAILS ? failed_write_result(input) : 0;
        console.host_sends(segment_bytes(block, size), fail_block);
        if (fail_block != 0) {
            outcome.completes = false;
            return outcome;
        }
        const uint8_t block_crc = reference_crc8(block, size);
        uint8_t crc = block_crc;
        switch (choice.fault) {
        case SILENT:
            console.quiet(EMPTY_READS_TO_GIVE_UP);
            outcome.completes = false;
            return outcome;
        case READ_ERROR:
            console.read_fails();
            outcome.completes = false;
            return outcome;
        case STALL:
            console.quiet(1 + input.byte() % (EMPTY_READS_TO_GIVE_UP - 1));
            break;
        case DAMAGED:
        case WRONG_CRC:
            crc ^= static_cast<uint8_t>(input.byte() | 1);
            break;
        default:
            break;
        }
        console.console_sends({crc});
        outcome.unconfirmed.push_back(crc);
        const bool intact = crc == block_crc;
        if (!intact && !damaged(outcome, rules, damage)) {
            outcome.completes = false;
            return outcome;
        }
        // No failure is set on the verdict itself; it is lost only when it shares a write with a
        // next block that is set to fail.
        console.host_sends({intact ? BLOCK_NEXT : BLOCK_AGAIN});
        if (intact) {
            outcome.unconfirmed.clear();
            position += size;
            fresh = true;
        }
    }
    return outcome;
}

namespace {

// The host's frame and the console's answer to it. False when the command ends there.
bool frame_and_answer(scripted_console &console, choices &input, uint8_t code, uint32_t address,
                      uint32_t count) {
    const uint8_t frame_fate = input.byte();
    const int fail = frame_fate == 0xFF ? -1 : frame_fate == 0xFE ? 1 : 0;
    console.host_sends(frame_bytes(code, address, count), fail);
    if (fail != 0) return false;
    const uint8_t answer = input.byte();
    if (answer < 0xE0) {
        console.console_sends({REPLY_GOOD});
        return true;
    }
    if (answer < 0xE8) { // taken, after a pause shorter than the timeout
        console.quiet(1 + answer % (EMPTY_READS_TO_GIVE_UP - 1));
        console.console_sends({REPLY_GOOD});
        return true;
    }
    if (answer < 0xF0)
        console.console_sends({REPLY_BAD});
    else if (answer < 0xF6)
        console.console_sends({answer});
    else if (answer < 0xFB)
        console.quiet(EMPTY_READS_TO_GIVE_UP);
    else
        console.read_fails();
    return false;
}

} // namespace

// Adds one whole command to the end of the script. Fuzz bytes are used in script order, and a
// caller must queue nothing more after an exchange that does not complete, since the host stops
// there. count goes only into the frame while data decides the blocks, so the two must agree.
phase_outcome command_exchange(scripted_console &console, choices &input, uint8_t code,
                               uint32_t address, uint32_t count, const std::vector<uint8_t> &data,
                               bool whole_blocks) {
    phase_outcome outcome{true, {}, {}, 0, {}};
    outcome.completes = frame_and_answer(console, input, code, address, count);
    // CMD_FLASH ends here after its answer, as does a command without data; any code other than
    // CMD_DOWNLOAD sends its data from the host.
    if (outcome.completes && code != CMD_FLASH && !data.empty()) {
        const phase_rules rules{COMMAND_DAMAGE_BUDGET, true, whole_blocks, true, true};
        outcome = code == CMD_DOWNLOAD ? console_sends_blocks(console, input, data, rules)
                                       : host_sends_blocks(console, input, data, rules);
    }
    return outcome;
}
