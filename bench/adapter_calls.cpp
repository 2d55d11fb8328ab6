#include "adapter_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

#include "console_peer.h"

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
    counted_link.reset();
    plugged->port.close();
    plugged.reset();
}

uint64_t adapter_calls() {
    return plugged->port.counts.transfers();
}

quiet_stdout::quiet_stdout() : saved_(dup(1)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

quiet_stdout::~quiet_stdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
}
