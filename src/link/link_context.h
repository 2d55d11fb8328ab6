#pragma once
#include <csignal>
#include <cstdint>

#include "link/adapter.h"
#include "link/progress.h"

namespace ferrule {

// libftdi1's own read timeout: how long the link may stay silent in the middle
// of an exchange before the exchange fails.
constexpr int DEFAULT_READ_TIMEOUT_MS = 5000;
// The chip's latency timer as it comes out of the box, and the longest it takes (the
// shortest is 1 ms).
constexpr int DEFAULT_LATENCY_MS = 16;
constexpr int LONGEST_LATENCY_MS = 255;
constexpr int SHORTEST_LATENCY_MS = 1;

// PIECE_SIZE pieces and each verdict alone, or each block in one write led by the
// verdict on the block before it: the same bytes in fewer USB transfers, which the
// chip's buffers pace as they do the pieces.
enum class block_writes { pieces, whole };

// The open link to the console: the adapter every byte goes through. The front
// end opens it and passes it down; the command client, the block handshake,
// the console loop and the PCDRV server take it as an argument.
struct link_context {
    adapter &port;
    int timeout_ms = DEFAULT_READ_TIMEOUT_MS;
    // The latency timer in force: each empty read stands for this much silence.
    int latency_ms = DEFAULT_LATENCY_MS;
    // Whether latency_ms is to be set on the chip after every open, or left as it comes.
    bool latency_chosen = false;
    // How a block being sent crosses the adapter.
    block_writes writes = block_writes::pieces;
    // Commands' verdicts streamed, damaged blocks repaired afterwards (streamed_commands.h);
    // the PCDRV server's data phases wait for each CRC all the same.
    bool streamed = false;
    // Set (by a signal handler) when the user wants out: every read and write
    // fails from then on, so a data phase of any length ends at once.
    const volatile sig_atomic_t *cancel = nullptr;
    // Where command data phases show their progress; null: the plain line.
    progress_display *progress = nullptr;
    // The adapter's code for the last read or write that failed outright (as
    // opposed to one that came back short), or 0: a lost adapter stays lost.
    int failure = 0;
    // Whether any byte has come from the console since the link was made: a console
    // that never answered may be behind another adapter.
    bool heard = false;
    // The silence reads have sat through, in all, in milliseconds: lets a caller bound
    // several exchanges by one timeout.
    long long silence_ms = 0;
    // The adapter could not be opened to read its strings when it was listed: a failed
    // open of it is then taken for want of permission.
    bool denied_when_listed = false;
};

bool link_cancelled(const link_context &link);

// Exact-count transfers. A read gathers what arrives until it has every byte,
// and fails only once the link has been silent for the read timeout: counted
// as empty reads times the latency timer, as the chip paces them, with the
// clock as a backstop; that silence is added to silence_ms. A negative adapter
// code, a short write, or a stop signal fails at once.
bool link_write(link_context &link, const uint8_t *data, int length);
bool link_read(link_context &link, uint8_t *data, int length);
bool link_write_byte(link_context &link, uint8_t byte);
bool link_read_byte(link_context &link, uint8_t *byte);

// The console loop's idle poll: one read of one byte. Returns 1 when a byte
// came, 0 when nothing did within the adapter's latency, or the adapter's
// negative code when the read failed.
int link_poll(link_context &link, uint8_t *byte);

} // namespace ferrule
