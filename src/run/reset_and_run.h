#pragma once
#include "common/outcome.h"
#include "common/tuning.h"
#include "link/link_context.h"
#include "ops/operation.h"

namespace ferrule {

// Whether a run resets the console first, and how long it then gives the console's
// monitor to restart before the next frame.
struct reset_step {
    bool asked = false;
    int wait_ms = RESET_WAIT_MS;
};

// The reset, when `reset` asks for one, and the wait after it, then `op` with `what` on
// the open link.
outcome reset_and_run(link_context &link, reset_step reset, operation op, const request &what);

} // namespace ferrule
