// send_command, and the bare data phases the PCDRV server uses, against a console
// whose every byte the fuzz input picks: the accept byte ("G", "B", anything, or
// nothing), damaged blocks, wrong CRC bytes, reads that bring a few bytes or none
// for a while, silence, failed reads and writes, whole-block writes or pieces
// (scripted_console.h). Each input makes several calls in a row.
//
// The console works out from its own choices what the host must send back: the
// frame with the code, address and count asked for; for every block the host
// sends, the bytes of the buffer at the block's position, again after "A"; a
// verdict "N" exactly when the CRC byte matches the block as the host has it; no
// verdict for the damaged block that exhausts a command's budget (its third), and
// nothing more after any failure. The call must succeed exactly when the exchange
// could complete, a download must hold the blocks the host took where they belong,
// and the progress and resend lines must be the ones each block passage calls for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/pcdrv.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

// Longest payload a call moves: three blocks and a bit.
constexpr uint32_t LONGEST_PAYLOAD = 3 * BLOCK_SIZE + 200;

// The exact size asked for, so that AddressSanitizer sees a step past its end.
struct exact_buffer {
    uint8_t *bytes;
    explicit exact_buffer(const std::vector<uint8_t> &content)
        : bytes(static_cast<uint8_t *>(malloc(content.size() + (content.empty() ? 1 : 0)))) {
        if (bytes == nullptr) finding("malloc");
        if (!content.empty()) memcpy(bytes, content.data(), content.size());
    }
    exact_buffer(const exact_buffer &) = delete;
    exact_buffer &operator=(const exact_buffer &) = delete;
    ~exact_buffer() { free(bytes); }
};

void command_call(choices &input, scripted_console &console, link_context &link, uint8_t how) {
    constexpr uint8_t CODES[] = {CMD_UPLOAD, CMD_DOWNLOAD, CMD_EXECUTE, CMD_FLASH, CMD_RESET};
    const uint8_t code = CODES[how % std::size(CODES)];
    const uint32_t address = input.number(4);
    uint32_t count = 0;
    if (code == CMD_UPLOAD || code == CMD_DOWNLOAD) count = input.number(2) % (LONGEST_PAYLOAD + 1);
    if (code == CMD_EXECUTE) count = 60;
    if (code == CMD_FLASH) count = input.number(4); // pages, not bytes
    const std::vector<uint8_t> data = pattern_bytes(code != CMD_FLASH ? count : 0, input.byte());

    console.script.clear();
    const phase_outcome phase = command_exchange(console, input, code, address, count, data,
                                                 link.writes == block_writes::whole);
    console.end();

    // A download lands in a buffer of its own; the others send from a copy of `data`.
    exact_buffer buffer(code == CMD_DOWNLOAD ? std::vector<uint8_t>(count, 0xA5) : data);
    clear_reports();
    const bool result = code == CMD_DOWNLOAD
                            ? download_blocks(link, address, count, store_block, buffer.bytes)
                            : send_command(link, code, buffer.bytes, address, count);
    if (result != phase.completes)
        finding(result ? "a command succeeded that could not"
                       : "a command failed that could succeed");
    if (!console.finished()) finding("the host left a command's exchange unfinished");
    if (printed() != phase.text)
        finding("the progress and resend lines are not the blocks' passage");
    // Each block taken lies at its place, whether or not the call went through.
    if (code == CMD_DOWNLOAD && !phase.received.empty() &&
        memcmp(buffer.bytes, phase.received.data(), phase.received.size()) != 0)
        finding("a download does not hold the blocks the host took");
}

void bare_phase(choices &input, scripted_console &console, link_context &link, uint8_t how) {
    const bool receiving = (how & 0x40) != 0;
    const uint32_t length = input.number(2) % (LONGEST_PAYLOAD + 1);
    const std::vector<uint8_t> data = pattern_bytes(length, input.byte());
    block_policy policy = pcdrv_policy();
    const phase_rules rules{policy.damage_budget, policy.report, link.writes == block_writes::whole,
                            true, true};

    console.script.clear();
    const phase_outcome phase = receiving ? console_sends_blocks(console, input, data, rules)
                                          : host_sends_blocks(console, input, data, rules);
    console.end();
    exact_buffer buffer(receiving ? std::vector<uint8_t>(length, 0xA5) : data);
    clear_reports();
    held_payload held{buffer.bytes};
    const bool result = receiving ? receive_blocks(link, length, store_block, buffer.bytes, policy)
                                  : send_blocks(link, length, copy_from_held, &held, policy);
    if (result != phase.completes)
        finding(result ? "a data phase succeeded that could not"
                       : "a data phase failed that could succeed");
    if (!console.finished()) finding("the host left a data phase unfinished");
    if (!printed().empty()) finding("the PCDRV data phase printed something");
    if (receiving && !phase.received.empty() &&
        memcmp(buffer.bytes, phase.received.data(), phase.received.size()) != 0)
        finding("a received payload does not hold the blocks the host took");
    // A failed phase gives back what no block confirmed, the last of it that fits.
    std::vector<uint8_t> given_back;
    if (!result) {
        const size_t kept = std::min<size_t>(phase.unconfirmed.size(), REREAD_CAPACITY);
        given_back.assign(phase.unconfirmed.end() - static_cast<long>(kept),
                          phase.unconfirmed.end());
    }
    const byte_queue &reread = link.reread;
    if (!std::equal(reread.bytes.begin() + reread.first, reread.bytes.begin() + reread.end,
                    given_back.begin(), given_back.end()))
        finding("a data phase gave back other bytes than the ones no block confirmed");
    link.reread = byte_queue{}; // for the console loop, which this target leaves out
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    capture_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    choices input(data, size);
    scripted_console console;
    adapter_double port{console};
    link_context link{port};
    link.latency_ms = LATENCY_MS;
    link.timeout_ms = TIMEOUT_MS;
    for (int call = 0; call < 6 && (call == 0 || !input.exhausted()); ++call) {
        const uint8_t how = input.byte();
        link.writes = (how & 0x80) != 0 ? block_writes::whole : block_writes::pieces;
        if ((how & 0x3F) < 0x30)
            command_call(input, console, link, how & 0x3F);
        else
            bare_phase(input, console, link, how);
    }
    return 0;
}
