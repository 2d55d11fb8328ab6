#include "cli/run_once.h"

#include <unistd.h>

#include "cli/run_plan.h"
#include "ops/adapter_session.h"

namespace ferrule {

namespace {

// The console needs a moment to come back after a reset before it takes a command.
constexpr useconds_t RESET_SETTLE_MICROSECONDS = 1000000;

} // namespace

outcome reset_and_run(link_context &link, const cli_options &options, const run_input &input) {
    if (options.reset) {
        const outcome reset = reset_console(link);
        if (!succeeded(reset)) return reset; // no operation runs after a failed reset
        if (options.mode == operation::none) return DONE;
        usleep(RESET_SETTLE_MICROSECONDS); // a stop signal cuts it short
        if (link_cancelled(link)) return link_failure(link);
    }
    return run_operation(link, options.mode, make_request(options, input));
}

} // namespace ferrule
