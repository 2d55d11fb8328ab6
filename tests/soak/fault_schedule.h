#pragma once
// The faults one run meets, written as the virtual console's scenario, and chosen at
// random within how much the run is likely to move.
#include <cstdint>
#include <string>
#include <vector>

#include "soak/random_source.h"

enum class fault_kind {
    adapter_absent,    // every open fails
    open_fails,        // the Nth open fails
    latency_fails,     // the Nth latency timer request fails
    close_fails,       // the Nth close fails (the adapter is closed anyway)
    write_fails,       // the Nth write fails, nothing delivered
    read_fails,        // the Nth read fails
    refuse_frame,      // the Nth command frame is answered 'B' and dropped
    damage_to_host,    // the Nth block the console sends arrives with a byte flipped
    damage_to_console, // the Nth block the console receives arrives so
    damage_keeps_crc,  // the Nth block the console receives is stored changed, its CRC-8 intact
    silent_after,      // the console says nothing past N bytes
    answer_delay,      // the console answers N ms late: the host's reads come back empty meanwhile
};

// N of a block fault that hits every block.
constexpr uint64_t EVERY_BLOCK = 0;

struct fault {
    fault_kind kind;
    uint64_t n;
};

// How much a run moves, roughly: where a fault can land. Only placement uses it, so it
// need not be exact; a fault placed past the run's end is one the run never meets.
struct traffic {
    uint64_t opens = 1, closes = 1, latency_sets = 0, frames = 0, writes = 0, reads = 0;
    uint64_t blocks_to_console = 0, blocks_to_host = 0, bytes_from_console = 0;
    // One command and its data phase of `bytes`, to the console or from it.
    void add_command(uint64_t bytes, bool to_console);
};

struct fault_schedule {
    std::vector<fault> faults;

    bool has(fault_kind kind) const;
    bool has(fault_kind kind, uint64_t n) const;
    size_t count(fault_kind kind) const;
    // The first fault of that kind, or null.
    const fault *first(fault_kind kind) const;
    // The scenario lines (latency_ms 1 first: reads with nothing to return come back fast).
    std::string scenario() const;
};

// For a transfer command run: 0 to 4 faults of any kind, but the damage that keeps the
// CRC only when `crc_blind_damage` and the console receives blocks, and a console that
// falls silent only when `silence`.
fault_schedule pick_command_faults(random_source &rng, const traffic &extent, bool crc_blind_damage,
                                   bool silence);

// For a PCDRV session: 0 to 2 faults that break the session off or slow it down
// (the program script carries its own damaged blocks and bad frames).
fault_schedule pick_session_faults(random_source &rng, const traffic &extent);
