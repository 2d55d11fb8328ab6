#pragma once
#include "common/outcome.h"
#include "link/link_context.h"
#include "ops/operation.h"

namespace ferrule {

// The reset, when `reset` asks for one, and the wait the console needs after it, then
// `op` with `what` on the open link.
outcome reset_and_run(link_context &link, bool reset, operation op, const request &what);

} // namespace ferrule
