#pragma once
#include <cstdint>

namespace ferrule {

// Where a command's data phase shows how far it has got. Without one the link
// reports the plain line "%d bytes remaining...\r" before each block; a display
// replaces that line with its own (the front end's terminal line, say), so that
// the link itself knows nothing of terminals.
struct progress_display {
    // Several data phases that make one task begin, `total` bytes in all (a VRAM
    // capture's lines): the display shows them as one until that many bytes are
    // through. Without it each phase is a task of its own.
    void (*task)(const progress_display &display, uint32_t total);
    // A data phase of `total` bytes (at least one) begins.
    void (*begin)(const progress_display &display, uint32_t total);
    // Before each block, every resend too: the bytes not yet acknowledged, and what the
    // transfers under way are for ("Verifying"; null for a plain transfer).
    void (*block)(const progress_display &display, uint32_t remaining, const char *purpose);
    // The last block has been acknowledged. A phase that fails ends without it,
    // its last line left standing for the failure's message to follow.
    void (*end)(const progress_display &display);
    void *context = nullptr;
    // The display keeps the plain lines (a pipe, a file): what an operation has always
    // said between its phases ("Downloading line 2 of 9...") is still said.
    bool plain = false;
};

} // namespace ferrule
