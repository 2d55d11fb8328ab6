#pragma once
#include "cli/cli_options.h"
#include "console/text_watch.h"

namespace ferrule {

// Compiles the line's --until and --fail-on patterns into `lines` for a console session.
// They compiled when the line was read, so only memory can fail them now (reported).
bool watch_session_patterns(const cli_options &options, text_watch &lines);

} // namespace ferrule
