#pragma once
#include "common/tuning.h"
#include <cstdint>

namespace ferrule {

// What the directory's events have said of the watched name since the last rebuild
// was taken.
struct rebuild_state {
    bool changed = false;  // something new may be there
    bool replaced = false; // renamed onto the name: complete the moment it appears
    bool writing = false;  // created or written and not closed since: a writer has it
    long long last_ms = 0; // when it was last touched
};

// Takes one inotify event (its mask) for the watched name, seen at `now_ms`.
void note_file_event(rebuild_state &state, uint32_t mask, long long now_ms);

// When the rebuild counts as finished: -1 when none is pending (nothing changed, or a
// writer still has the file), 0 now, else the milliseconds left to wait.
long long ms_until_rebuilt(const rebuild_state &state, int settle_ms, long long now_ms);

} // namespace ferrule
