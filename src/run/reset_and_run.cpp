#include "run/reset_and_run.h"

#include <unistd.h>

#include "ops/adapter_open.h"

namespace ferrule {

namespace {

// The console needs a moment to come back after a reset before it takes a command.
constexpr useconds_t RESET_SETTLE_MICROSECONDS = 1000000;

} // namespace

outcome reset_and_run(link_context &link, bool reset, operation op, const request &what) {
    if (reset) {
        const outcome done = reset_console(link);
        if (!succeeded(done)) return done; // no operation runs after a failed reset
        if (op == operation::none) return DONE;
        usleep(RESET_SETTLE_MICROSECONDS); // a stop signal cuts it short
        if (link_cancelled(link)) return link_failure(link);
    }
    return run_operation(link, op, what);
}

} // namespace ferrule
