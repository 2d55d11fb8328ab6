/*
 * Hands each of the options' text patterns to `lines` in their order and stops at the first that
 * fails, so a false return can leave `lines` part-filled.
 */
#include "cli/session_patterns.h"

#include <string>

#include "common/reporter.h"

namespace ferrule {

bool watch_session_patterns(const cli_options &options, text_watch &lines) {
    std::string error;
    for (const text_pattern &pattern : options.text_patterns) {
        if (watch_for(lines, pattern.use, pattern.source, error)) continue;
        report(report_level::failure, "Unable to watch for '%s': %s\n", pattern.source,
               error.c_str());
        return false;
    }
    return true;
}

} // namespace ferrule
