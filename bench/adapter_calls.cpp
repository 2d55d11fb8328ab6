/*
 * Holds one in-process console and a link over its port in file-wide state; opening must come
 * before counting or closing.
 */
#include "adapter_calls.h"

#include <memory>
#include <optional>

#include "console_peer.h"

using namespace ferrule;

namespace {

std::unique_ptr<console_double> plugged;
std::optional<link_context> counted_link;

} // namespace

link_context &open_virtual_console(const char *dir) {
    plugged = std::make_unique<console_double>(dir);
    plugged->port.open();
    counted_link.emplace(link_context{plugged->port});
    return *counted_link;
}

void close_virtual_console() {
    // The link goes before the port it was built on.
    counted_link.reset();
    plugged->port.close();
    plugged.reset();
}

uint64_t adapter_calls() {
    return plugged->port.counts.transfers();
}
