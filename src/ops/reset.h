#pragma once
#include "common/outcome.h"
#include "link/link_context.h"

namespace ferrule {

// Resets the console: "Resetting the PS1...", the reset frame, then the adapter closed
// and opened again, as the console drops off the bus while it restarts. A frame that
// fails is sent once more, but both tries together wait one read timeout at most.
// Returns done, link_failed (the console did not take the frame, reported),
// interrupted (a stop signal), or adapter_lost (it could not be closed or reopened,
// reported).
outcome reset_console(link_context &link);

} // namespace ferrule
