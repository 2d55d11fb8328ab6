#include "run/reset_and_run.h"

#include <unistd.h>

#include "common/tuning.h"
#include "ops/reset.h"

namespace ferrule {

outcome reset_and_run(link_context &link, bool reset, operation op, const request &what) {
    if (reset) {
        const outcome done = reset_console(link);
        if (!succeeded(done)) return done; // no operation runs after a failed reset
        if (op == operation::none) return DONE;
        usleep(static_cast<useconds_t>(RESET_WAIT_MS) * 1000); // a stop signal cuts it short
        if (link_cancelled(link)) return link_failure(link);
    }
    return run_operation(link, op, what);
}

} // namespace ferrule
