#include "ops/send_input.h"

#include <cerrno>

#include "link/send_command.h"

namespace ferrule {

namespace {

struct input_reader {
    const byte_source &in;
    bool failed = false;
    int error = 0;
};

bool read_block(void *context, uint32_t offset, uint8_t *block, uint32_t length) {
    auto &reader = *static_cast<input_reader *>(context);
    if (read_at(reader.in, offset, block, length)) return true;
    reader.failed = true;
    reader.error = errno;
    return false;
}

} // namespace

outcome send_input(link_context &link, const byte_source &in, uint32_t address) {
    input_reader reader{in};
    if (upload_blocks(link, address, static_cast<uint32_t>(in.size), read_block, &reader))
        return DONE;
    return reader.failed ? report_unreadable_input(in, reader.error, true) : LINK_FAILED;
}

} // namespace ferrule
