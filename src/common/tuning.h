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

// Damaged blocks one command tolerates, less one: the third damaged block fails the call.
// A CRC-8 mismatch on a sound cable is rare; three in one command means a link that is
// not sound, and going on would only hide it.
constexpr int COMMAND_DAMAGE_BUDGET = 3;

// --fast: verdicts sent ahead of the block being read, so that the console finds each one
// waiting when its CRC byte is out and goes straight on. libftdi1 reads in transfers of
// at most 64 packets (3968 data bytes), which never run past the end of the block after
// the one being read; two verdicts, and the frames that follow them, are at most 22
// bytes waiting in the chip, far below its buffer toward the console.
constexpr uint32_t VERDICTS_AHEAD = 2;

// After the reset frame the console restarts its monitor; a command sent before it is
// back is lost. One second is what consoles have always been given.
constexpr int RESET_WAIT_MS = 1000;

// --watch: how long a file written in place must stay untouched after its last close
// before a rebuild counts as finished (--settle), and the longest the option takes. 200 ms
// covers a linker's close-and-reopen; a minute is longer than any build step waits.
constexpr int DEFAULT_SETTLE_MS = 200;
constexpr int LONGEST_SETTLE_MS = 60000;
// How often an attached session looks for a finished rebuild while the console talks: a
// fiftieth of a second is not seen by a person and costs the session nothing.
constexpr long long REBUILD_LOOK_INTERVAL_NS = 20 * 1000000LL;

// --max-time: the longest, a 32-bit count of seconds; and how long past it a run stuck in
// a call no stop flag reaches (an adapter open, a write to a reader that never reads) is
// given before it is ended at once: three seconds outlast libusb's own timeouts there.
constexpr int64_t LONGEST_MAX_TIME_SECONDS = 2147483647;
constexpr int64_t DEADLINE_GRACE_MICROSECONDS = 3000000;

// The longest part of one line of the console's text matched by --until and --fail-on:
// a line longer than this is matched on its first LONGEST_MATCHED_LINE bytes, where "$"
// finds no end. A MiB holds any line a console program prints on purpose.
constexpr size_t LONGEST_MATCHED_LINE = size_t{1} << 20;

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
