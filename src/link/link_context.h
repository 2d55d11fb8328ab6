#pragma once
#include <csignal>
#include <cstdint>

#include "link/adapter.h"

// The open link to the console: the adapter every byte goes through. The front
// end opens it and passes it down; the command client, the block handshake,
// the console loop and the PCDRV server take it as an argument.
struct link_context {
    adapter &port;
    // Set (by a signal handler) when the user wants out: every read and write
    // fails from then on, so a data phase of any length ends at once.
    const volatile sig_atomic_t *cancel = nullptr;
    // The adapter's code for the last read or write that failed outright (as
    // opposed to one that came back short), or 0: a lost adapter stays lost.
    int failure = 0;
};

bool link_cancelled(const link_context &link);

// Exact-count transfers: anything but the full count (a short read because the
// console had nothing to send in time, or a negative adapter code) is a failure.
bool link_write(link_context &link, const uint8_t *data, int length);
bool link_read(link_context &link, uint8_t *data, int length);
bool link_write_byte(link_context &link, uint8_t byte);
bool link_read_byte(link_context &link, uint8_t *byte);

// The console loop's idle poll: one read of one byte. Returns 1 when a byte
// came, 0 when nothing did within the adapter's latency, or the adapter's
// negative code when the read failed.
int link_poll(link_context &link, uint8_t *byte);
