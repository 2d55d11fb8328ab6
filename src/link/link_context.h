#pragma once
#include <array>
#include <csignal>
#include <cstdint>

#include "common/tuning.h"
#include "link/adapter.h"
#include "link/progress.h"

namespace ferrule {

// How many bytes the link holds to be read again (link_give_back): at least a data block and
// its CRC byte, what a dropped data phase may have taken in unconfirmed.
constexpr int REREAD_CAPACITY = 4096;

// Bytes in the order they came from the console, first to last.
struct byte_queue {
    std::array<uint8_t, REREAD_CAPACITY> bytes{};
    int first = 0;
    int end = 0;
};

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
    // What the transfers under way are for, for a display that names it (link_set_purpose).
    const char *purpose = nullptr;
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
    // Read before anything more from the adapter: bytes given back (link_give_back).
    byte_queue reread{};
    // While recording: what reads have brought since the recording began, the latest
    // REREAD_CAPACITY bytes of it.
    bool recording = false;
    byte_queue recorded{};
};

// What a link is made with: the user's settings, and what the run that makes it hooks
// into it.
struct link_settings {
    int timeout_ms = DEFAULT_READ_TIMEOUT_MS;
    // The latency timer to set after every open; 0: the chip's own is left as it comes.
    int latency_ms = 0;
    block_writes writes = block_writes::pieces;
    bool streamed = false;
    const volatile sig_atomic_t *cancel = nullptr;
    progress_display *progress = nullptr;
    bool denied_when_listed = false;
};

link_context make_link(adapter &port, const link_settings &settings);

// What the link has come to that the next run on it must not inherit: the last failure's
// code (reported with the run that met it), and the bytes held to be read again (the old
// program's text, once a reset has ended it).
void link_forget_failure(link_context &link);

// The read timeout from now on; returns the one it replaces, for a caller that bounds a
// few exchanges by what is left of one timeout and then puts the whole one back.
int link_set_timeout(link_context &link, int timeout_ms);

// What the transfers from now on are for ("Verifying"), for a progress display that names
// it; null for plain transfers again.
void link_set_purpose(link_context &link, const char *purpose);
void link_forget_unread(link_context &link);

bool link_cancelled(const link_context &link);

// Exact-count transfers. A read takes the bytes given back first (link_give_back), then
// gathers what arrives until it has every byte, and fails only once the link has been
// silent for the read timeout: counted as empty reads times the latency timer, as the
// chip paces them, with the clock as a backstop; that silence is added to silence_ms. A
// negative adapter code, a short write, or a stop signal fails at once.
bool link_write(link_context &link, const uint8_t *data, int length);
bool link_read(link_context &link, uint8_t *data, int length);
bool link_write_byte(link_context &link, uint8_t byte);
bool link_read_byte(link_context &link, uint8_t *byte);

// Recording for a data phase that may be dropped: link_record_start begins it (and
// link_record_forget starts it afresh, once a block has held); link_record_stop ends it,
// and with `give_back` hands what was recorded to link_give_back.
void link_record_start(link_context &link);
void link_record_forget(link_context &link);
void link_record_stop(link_context &link, bool give_back);

// Puts bytes that were read back in front of what is still to be read, so that the
// next reads bring them again, in order. When they do not all fit, the oldest go.
// How many bytes given back wait to be read again.
int link_given_back(const link_context &link);

void link_give_back(link_context &link, const uint8_t *data, int length);

// The console loop's idle poll: one byte given back, or one read of one byte. Returns 1
// when a byte came, 0 when nothing did within the adapter's latency, or the adapter's
// negative code when the read failed.
int link_poll(link_context &link, uint8_t *byte);

} // namespace ferrule
