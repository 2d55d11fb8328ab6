#include "run/rebuild_rules.h"

#include <algorithm>
#include <sys/inotify.h>

namespace ferrule {

void note_file_event(rebuild_state &state, uint32_t mask, long long now_ms) {
    state.last_ms = now_ms;
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        // Gone: nothing to run until a new one is there.
        state = {false, false, false, now_ms};
        return;
    }
    state.changed = true;
    state.replaced = (mask & IN_MOVED_TO) != 0;
    // A file just created is still being written, even before its first write; the
    // close says the writer is done. Events were lost on an overflow: settle and look.
    if ((mask & (IN_CREATE | IN_MODIFY)) != 0) state.writing = true;
    if ((mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_Q_OVERFLOW)) != 0) state.writing = false;
}

long long ms_until_rebuilt(const rebuild_state &state, int settle_ms, long long now_ms) {
    if (!state.changed || state.writing) return -1;
    if (state.replaced) return 0;
    return std::max(0LL, state.last_ms + settle_ms - now_ms);
}

} // namespace ferrule
