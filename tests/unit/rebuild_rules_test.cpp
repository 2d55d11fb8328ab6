// When the watch takes a rebuild as finished, from the directory's events on the name.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <string>
#include <vector>

#include "run/rebuild_rules.h"

namespace {

using ferrule::ms_until_rebuilt;
using ferrule::note_file_event;
using ferrule::rebuild_state;

// How long the file must rest after its last close. The expected values below are worked out from
// it, so changing it means changing them.
constexpr int SETTLE_MS = 200;

// One inotify event as the watch would note it, with its time on the same millisecond clock as
// now_ms.
struct event {
    uint32_t mask;
    long long at_ms;
};

// The answer is -1 while no finished rebuild is in sight, 0 when it is finished, and otherwise the
// milliseconds still to wait. A close at 1050 rests until 1250, so 150 are left at 1100. A rename
// onto the name needs no rest, but a later write does: closed at 1020, 120 are left at 1100.
TEST(RebuildState, FinishedOnlyOnceTheWriterIsDoneAndTheFileRested) {
    const struct {
        std::string what;
        std::vector<event> events;
        long long now_ms;
        long long expected;
    } cases[] = {
        {"nothing happened", {}, 1000, -1},
        {"renamed onto the name: at once", {{IN_MOVED_TO, 1000}}, 1000, 0},
        {"written and closed: settling", {{IN_MODIFY, 1000}, {IN_CLOSE_WRITE, 1050}}, 1100, 150},
        {"written and closed: rested", {{IN_MODIFY, 1000}, {IN_CLOSE_WRITE, 1050}}, 1250, 0},
        {"still open after its last write", {{IN_MODIFY, 1000}}, 9000, -1},
        {"created, not yet written or closed", {{IN_CREATE, 1000}}, 9000, -1},
        {"written again after a close",
         {{IN_MODIFY, 1000}, {IN_CLOSE_WRITE, 1010}, {IN_MODIFY, 1100}},
         9000,
         -1},
        {"closed again restarts the rest",
         {{IN_CLOSE_WRITE, 1000}, {IN_MODIFY, 1150}, {IN_CLOSE_WRITE, 1160}},
         1300,
         60},
        {"deleted", {{IN_MODIFY, 1000}, {IN_CLOSE_WRITE, 1010}, {IN_DELETE, 1020}}, 9000, -1},
        {"renamed away", {{IN_CLOSE_WRITE, 1000}, {IN_MOVED_FROM, 1010}}, 9000, -1},
        {"deleted and created again",
         {{IN_DELETE, 1000}, {IN_CREATE, 1010}, {IN_MODIFY, 1020}, {IN_CLOSE_WRITE, 1030}},
         1230,
         0},
        {"replaced, then written in place",
         {{IN_MOVED_TO, 1000}, {IN_MODIFY, 1010}, {IN_CLOSE_WRITE, 1020}},
         1100,
         120},
        {"events lost: settle and look", {{IN_MODIFY, 1000}, {IN_Q_OVERFLOW, 1010}}, 1210, 0},
    };
    for (const auto &c : cases) {
        // A fresh state for each row, fed in order, because each event changes what the earlier
        // ones meant.
        rebuild_state state;
        for (const event &e : c.events)
            note_file_event(state, e.mask, e.at_ms);
        EXPECT_EQ(ms_until_rebuilt(state, SETTLE_MS, c.now_ms), c.expected) << c.what;
    }
}

} // namespace
