#include "link/link_context.h"

#include <algorithm>
#include <chrono>

namespace ferrule {

namespace {

// Keeps the adapter's code when it failed outright, for the caller to report.
int noted(link_context &link, int result) {
    if (result < 0) link.failure = result;
    return result;
}

} // namespace

bool link_cancelled(const link_context &link) {
    return link.cancel != nullptr && *link.cancel != 0;
}

bool link_write(link_context &link, const uint8_t *data, int length) {
    return !link_cancelled(link) && noted(link, link.port.write(data, length)) == length;
}

bool link_read(link_context &link, uint8_t *data, int length) {
    using clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(link.timeout_ms);
    auto last_heard = clock::now();
    long long silent_ms = 0;
    // The silence just ended, by the count or by the clock, whichever says longer,
    // as either can end the read.
    const auto add_silence = [&] {
        const auto quiet =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - last_heard);
        link.silence_ms += std::max(silent_ms, static_cast<long long>(quiet.count()));
    };
    for (int got = 0; got < length;) {
        if (link_cancelled(link)) return false;
        const int result = noted(link, link.port.read(data + got, length - got));
        if (result < 0) return false;
        if (result > 0) {
            got += result;
            link.heard = true;
            if (silent_ms > 0) add_silence();
            silent_ms = 0;
            last_heard = clock::now();
            continue;
        }
        silent_ms += link.latency_ms;
        if (silent_ms >= link.timeout_ms || clock::now() - last_heard >= timeout) {
            add_silence();
            return false;
        }
    }
    return true;
}

bool link_write_byte(link_context &link, uint8_t byte) {
    return link_write(link, &byte, 1);
}

bool link_read_byte(link_context &link, uint8_t *byte) {
    return link_read(link, byte, 1);
}

int link_poll(link_context &link, uint8_t *byte) {
    const int result = noted(link, link.port.read(byte, 1));
    if (result > 0) link.heard = true;
    return result;
}

} // namespace ferrule
