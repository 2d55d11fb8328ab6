#pragma once
// ferrule's own share of a transfer's CPU time: the exchange is run once against the
// in-process virtual console with every read's bytes recorded, then replayed to ferrule
// from memory (each write taken whole and dropped), so that the console's work is not
// in the time. The same exchange against the live console gives the total; the
// difference is the virtual console's.
#include <cstdint>
#include <vector>

#include "link/link_context.h"

// Runs `exchange` against a fresh virtual console while recording, then returns a link
// that replays what it read. Call rewind_replay() before each replay.
ferrule::link_context &open_replayed_console(bool (*exchange)(ferrule::link_context &link));
void rewind_replay();
// Whether the last replay asked for exactly what was recorded.
bool replay_matched();
void close_replayed_console();
// Reads and writes the replays have made.
uint64_t replay_calls();
