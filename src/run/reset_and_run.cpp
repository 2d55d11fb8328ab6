#include "run/reset_and_run.h"

#include <unistd.h>

#include "ops/reset.h"

namespace ferrule {

outcome reset_and_run(link_context &link, reset_step reset, operation op, const request &what) {
    if (reset.asked) {
        const outcome done = reset_console(link);
        if (!succeeded(done)) return done; // no operation runs after a failed reset
        if (op == operation::none) return DONE;
        // A stop signal cuts it short; no wait asked is no sleep at all.
        if (reset.wait_ms > 0) usleep(static_cast<useconds_t>(reset.wait_ms) * 1000);
        if (link_cancelled(link)) return link_failure(link);
    }
    return run_operation(link, op, what);
}

} // namespace ferrule
