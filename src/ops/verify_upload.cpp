// "--verify": what an upload stored, read back with a download command of the same
// range and compared byte for byte as the blocks arrive. The link's CRC-8 lets about
// one corrupted block in 256 through; this catches those, end to end.
#include "ops/verify_upload.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>

#include "common/memory_map.h"
#include "common/reporter.h"
#include "link/block_transfer.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/vram_window.h"

namespace ferrule {

namespace {

struct range {
    uint32_t address = 0;
    uint32_t size = 0;
};

struct comparison {
    const byte_source &expected; // what the range read back should hold
    bool differs = false;
    uint32_t offset = 0; // of the first difference, within the range
    uint8_t sent = 0, got = 0;
    bool unreadable = false; // the input could not be read again
    int error = 0;
};

void compare_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    auto &c = *static_cast<comparison *>(context);
    if (c.differs || c.unreadable) return;
    uint8_t wanted[BLOCK_SIZE];
    if (!read_at(c.expected, offset, wanted, length)) {
        c.unreadable = true;
        c.error = errno;
        return;
    }
    const auto [at, there] = std::mismatch(block, block + length, wanted);
    if (at == block + length) return;
    c.differs = true;
    c.offset = offset + static_cast<uint32_t>(at - block);
    c.sent = *there;
    c.got = *at;
}

// Reads back `expected.size` bytes at `address` and compares them with `expected`. The
// read-back runs to its end even after a difference, so that the console is left
// between commands.
outcome read_back(link_context &link, const byte_source &expected, uint32_t address) {
    const auto size = static_cast<uint32_t>(expected.size);
    report(report_level::note, "Verifying %u bytes at 0x%X...\n", size, address);
    comparison c{expected};
    link_set_purpose(link, "Verifying");
    const bool read = download_blocks(link, address, size, compare_block, &c);
    link_set_purpose(link, nullptr);
    if (!read) return LINK_FAILED;
    if (c.unreadable) return report_unreadable_input(expected, c.error, true);
    if (!c.differs) return DONE;
    report(report_level::failure, "\nVerify failed at 0x%X: 0x%02X was sent, 0x%02X read back.\n",
           address + c.offset, c.sent, c.got);
    return VERIFY_FAILED;
}

// One line for what was read back the same; the window's part, warned of, is not in it.
void report_verified(std::span<const range> parts) {
    if (parts.empty()) return;
    std::string line = "Verified";
    for (size_t i = 0; i < parts.size(); ++i) {
        char part[64];
        snprintf(part, sizeof part, "%s %u bytes at 0x%X", i == 0 ? "" : " and", parts[i].size,
                 parts[i].address);
        line += part;
    }
    report_line(report_level::note, line + ".");
}

} // namespace

outcome verify_upload(link_context &link, const byte_source &sent, uint32_t address) {
    const auto size = static_cast<uint32_t>(sent.size);
    const uint64_t start = address;
    const uint64_t end = start + size;
    // What was uploaded into the VRAM window cannot be read back.
    const address_span hidden = vram_window_part(address, size);
    const uint64_t hidden_start = hidden.start;
    const uint64_t hidden_end = hidden.end;
    // What can be read back: all of it, or the parts on either side of the window.
    std::array<range, 2> parts{};
    size_t count = 0;
    if (hidden.empty()) {
        if (size > 0) parts[count++] = {address, size};
    } else {
        warn_vram_window(hidden, "not verified");
        if (hidden_start > start)
            parts[count++] = {address, static_cast<uint32_t>(hidden_start - start)};
        if (hidden_end < end)
            parts[count++] = {static_cast<uint32_t>(hidden_end),
                              static_cast<uint32_t>(end - hidden_end)};
    }
    const std::span<const range> verified(parts.data(), count);
    for (const range &part : verified) {
        byte_source expected = source_tail(sent, part.address - address);
        expected.size = part.size;
        const outcome checked = read_back(link, expected, part.address);
        if (!succeeded(checked)) return checked;
    }
    report_verified(verified);
    return DONE;
}

} // namespace ferrule
