#pragma once
// The values ferrule is tuned by: timeouts, waits, budgets and limits, each with where it
// comes from. Wire facts (codes, frame and block sizes) are in link/protocol.h, the
// console's memory in common/memory_map.h.
#include <cstddef>
#include <cstdint>

namespace ferrule {

// How long the link may stay silent in the middle of an exchange before the exchange
// fails: libftdi1's own read timeout. The longest --timeout, an hour: far past any
// console's silence, short of forever.
constexpr int DEFAULT_READ_TIMEOUT_MS = 5000;
constexpr int32_t LONGEST_TIMEOUT_MS = 3600000;

// The FT232R's latency timer as it comes out of the box, and the range the chip takes
// (its datasheet: 1 to 255 ms).
constexpr int DEFAULT_LATENCY_MS = 16;
constexpr int LONGEST_LATENCY_MS = 255;
constexpr int SHORTEST_LATENCY_MS = 1;
// --fast's timer when --latency names none. Not 1 ms: FTDI's knowledge base calls 1 ms
// "not recommended as this is the same as the USB frame length"; a CRC byte then waits
// at most one frame more, which streamed verdicts never wait for.
constexpr int FAST_LATENCY_MS = 2;

// Damaged blocks one command tolerates, less one: the third damaged block fails the call.
// A CRC-8 mismatch on a sound cable is rare; three in one command means a link that is
// not sound, and going on would only hide it.
constexpr int COMMAND_DAMAGE_BUDGET = 3;

// --fast downloads: verdicts sent ahead of the block being read, so that the console finds
// each one waiting when its CRC byte is out and goes straight on, topped up in one write
// once no more than half of them are left. Each write costs the host a USB transfer and
// its turnaround, during which it reads nothing; one write for every four blocks, not
// every block, keeps a host that starts its next transfer a frame later (FTDI's AN232B-04)
// at the console's pace. Eight verdicts, and the frames behind them in a capture, are at
// most 88 bytes waiting in the chip, within its 128-byte buffer toward the console (the
// FT232R's figure), so a write never waits for the console.
constexpr uint32_t VERDICTS_AHEAD = 8;
constexpr uint32_t VERDICTS_TOP_UP_AT = VERDICTS_AHEAD / 2;

// --fast uploads: the CRC bytes of 16 blocks read in one USB transfer, once the next 16
// blocks are on their way: the host no longer spends a read and its turnaround between
// one block's write and the next, which on a host a frame late was a third of an upload.
// The 32 CRC bytes that can wait in the chip meanwhile are far below its 128-byte buffer
// toward the host, so the console never waits for room.
constexpr uint32_t CRCS_READ_TOGETHER = 16;

// --fast uploads: blocks sent in one USB transfer, each led by the verdict on the block
// before. Between two transfers the host's turnaround leaves the console only what waits in
// the chip's 128-byte buffer toward it, some 0.13 ms of bytes and its 0.6 ms check of a
// block, so a host a frame late (AN232B-04) kept it waiting 0.27 ms at each transfer;
// four blocks to a transfer pay that once for every four. It divides CRCS_READ_TOGETHER,
// so a group's CRC bytes are still read once it is all written; a write of four blocks
// lasts some 11 ms at the console's pace, and a stop signal is heard between them.
constexpr uint32_t BLOCKS_PER_WRITE = 4;
static_assert(CRCS_READ_TOGETHER % BLOCKS_PER_WRITE == 0);

// After the reset frame the console restarts its monitor; a command sent before it is
// back is lost. One second is what consoles have always been given (--reset-wait changes
// it); ten seconds is past any monitor's restart, and a longer wait would only look hung.
constexpr int RESET_WAIT_MS = 1000;
constexpr int LONGEST_RESET_WAIT_MS = 10000;

// --watch: how long a file written in place must stay untouched after its last close
// before a rebuild counts as finished (--settle), and the longest the option takes. 200 ms
// covers a linker's close-and-reopen; a minute is longer than any build step waits.
constexpr int DEFAULT_SETTLE_MS = 200;

// --peek without -s, at an address or a symbol without a size: four lines of a hex dump,
// a screenful with what the run says around it.
constexpr uint32_t DEFAULT_PEEK_SIZE = 64;
constexpr int LONGEST_SETTLE_MS = 60000;
// How often an attached session looks for a finished rebuild while the console talks: a
// fiftieth of a second is not seen by a person and costs the session nothing.
constexpr long long REBUILD_LOOK_INTERVAL_NS = 20 * 1000000LL;

// --max-time: the longest, a 32-bit count of seconds; and how long past it a run stuck in
// a call no stop flag reaches (an adapter open, a write to a reader that never reads) is
// given before it is ended at once: three seconds outlast libusb's own timeouts there.
constexpr int64_t LONGEST_MAX_TIME_SECONDS = 2147483647;
constexpr int64_t DEADLINE_GRACE_MICROSECONDS = 3000000;

// --until: how long the console must stay quiet after the matching line before the session
// ends (--grace), so that what a test program does right after its verdict (its results
// file written through PCDRV, its last lines) is still served. A program goes on within a
// few video frames (a frame is 17 to 20 ms); half a second of silence is far past that and
// costs a CI job nothing. The longest, a minute, as --settle.
constexpr int32_t DEFAULT_GRACE_MS = 500;
constexpr int32_t LONGEST_GRACE_MS = 60000;

// The longest part of one line of the console's text matched by --until and --fail-on:
// a line longer than this is matched on its first LONGEST_MATCHED_LINE bytes, where "$"
// finds no end. A MiB holds any line a console program prints on purpose.
constexpr size_t LONGEST_MATCHED_LINE = size_t{1} << 20;

// --junit: the console's text kept for the report's system-out. CI systems show it in a
// page; 16 MiB is more than any test program's output that a person reads, and bounds the
// memory a console that never stops talking can take.
constexpr size_t LONGEST_REPORTED_CONSOLE_TEXT = size_t{16} << 20;

// --log into a FIFO or a pipe: how long a record that its reader stopped taking halfway
// is waited for before the log is given up. A fifth of a second is far past a reader's
// scheduling delay and short enough that the session's serving does not suffer.
constexpr int LOG_STALL_MS = 200;

// The memory one --until or --fail-on pattern may take, its compiled program and the
// matcher's state cache together: RE2's own default, which fits any pattern a person
// writes; one that needs more (stacked counted repetitions, say) is refused rather than
// allowed to take the machine's memory. Past the cache the matcher falls back to its
// slower automaton, still linear in the line.
constexpr long long PATTERN_MEMORY_BUDGET = 8LL << 20;

// A --log line of the console's text longer than this is broken there, so that what the
// console says keeps reaching the file however long it goes without a line break.
constexpr size_t LONGEST_LOG_LINE = size_t{1} << 16;

} // namespace ferrule
