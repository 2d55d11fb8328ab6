#pragma once
#include "cli/cli_options.h"
#include "cli/run_plan.h"
#include "common/outcome.h"
#include "link/link_context.h"

namespace ferrule {

// The reset, when `options` asks for one, then the operation on the loaded `input`.
outcome reset_and_run(link_context &link, const cli_options &options, const run_input &input);

} // namespace ferrule
