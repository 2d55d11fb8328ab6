/*
 * Takes a file name off the link into a fixed buffer and decides whether it may be used.
 * receive_name gathers the blocks through keep_what_fits, and confine_name rewrites the text in
 * place only after the whole phase has arrived.
 */
#include "console/pcdrv_name.h"

#include <algorithm>
#include <cstring>

#include "console/pcdrv.h"

namespace ferrule {

namespace {

struct name_sink {
    char *name;
    size_t capacity;
};

// A name too long to hold is still received in full, to stay in step with the console.
void keep_what_fits(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    auto *sink = static_cast<name_sink *>(context);
    // Past the end, the subtraction below would wrap to a huge unsigned count.
    if (offset >= sink->capacity) return;
    const size_t kept = std::min<size_t>(length, sink->capacity - offset);
    memcpy(sink->name + offset, block, kept);
}

} // namespace

bool confine_name(char *name) {
    for (char *c = name; *c != '\0'; ++c)
        if (*c == '\\') *c = '/';
    if (name[0] == '/') return false;
    for (const char *part = name; *part != '\0';) {
        const size_t size = strcspn(part, "/");
        // Only a whole part counts: "a/../b" is refused, "a/..b" passes.
        if (size == 2 && part[0] == '.' && part[1] == '.') return false;
        part += size;
        if (*part == '/') ++part;
    }
    return true;
}

bool receive_name(link_context &link, uint32_t length, received_name &name) {
    name_sink sink{name.text, sizeof name.text};
    block_policy policy = pcdrv_policy();
    const bool received = receive_blocks(link, length, keep_what_fits, &sink, policy);
    name.arrived = policy.confirmed;
    if (!received) return false;
    // Order matters: confine_name scans up to a 0 byte, so one must first be found inside the
    // buffer.
    name.usable = length > 0 && length <= sizeof name.text &&
                  memchr(name.text, '\0', length) != nullptr && confine_name(name.text);
    return true;
}

} // namespace ferrule
