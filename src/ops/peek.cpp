#include <cstring>

#include "common/malloc_buffer.h"
#include "common/reporter.h"
#include "link/send_command.h"
#include "ops/memory_text.h"
#include "ops/operation.h"
#include "ops/vram_window.h"

namespace ferrule {

namespace {

void keep_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    memcpy(static_cast<uint8_t *>(context) + offset, block, length);
}

} // namespace

// Reads the bytes whole, then prints them as what was asked for (report_level::data),
// so that --quiet keeps them. Returns done, link_failed (nothing printed), no_memory, or
// output_closed (standard output's reader went away).
outcome run_peek(link_context &link, const peek_request &what) {
    malloc_buffer bytes;
    if (!allocate_buffer(bytes, what.size)) {
        report(report_level::failure, "Memory Allocation Error to download data of size %u\n",
               what.size);
        return NO_MEMORY;
    }
    report(report_level::note, "Peeking %u bytes at 0x%X...\n", what.size, what.address);
    warn_vram_window(vram_window_part(what.address, what.size), "hold VRAM");
    if (!download_blocks(link, what.address, what.size, keep_block, bytes.get()))
        return LINK_FAILED;
    const std::string text = what.as == value_width::bytes
                                 ? hex_dump(what.address, bytes.get(), what.size)
                                 : value_lines(what.address, bytes.get(), what.size, what.as);
    if (!report_text(report_level::data, text)) return {outcome_kind::output_closed};
    return DONE;
}

} // namespace ferrule
