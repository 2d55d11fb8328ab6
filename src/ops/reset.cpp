#include "ops/reset.h"

#include "common/reporter.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/adapter_open.h"
#include "ops/operation.h"

namespace ferrule {

namespace {

// The console may refuse the first frame while it is busy, so a failed reset frame
// goes once more; but both tries share one read timeout, so that a console that does
// not answer at all costs one timeout, not two.
bool send_reset(link_context &link) {
    const long long silence_before = link.silence_ms;
    if (send_command(link, CMD_RESET, nullptr, 0, 0)) return true;
    const long long left = link.timeout_ms - (link.silence_ms - silence_before);
    if (left <= 0 || link_cancelled(link)) return false;
    const int whole = link_set_timeout(link, static_cast<int>(left));
    const bool taken = send_command(link, CMD_RESET, nullptr, 0, 0);
    link_set_timeout(link, whole);
    return taken;
}

outcome reset_and_reopen(link_context &link) {
    report_line(report_level::note, "Resetting the PS1...");
    if (!send_reset(link)) {
        const outcome failure = link_failure(link);
        if (failure.kind == outcome_kind::link_failed) report_link_failure();
        return failure;
    }
    if (!close_adapter(link.port) || !open_adapter(link)) return ADAPTER_LOST;
    return DONE;
}

} // namespace

outcome reset_console(link_context &link) {
    const outcome result = reset_and_reopen(link);
    report(report_level::run_event, "reset: %s\n", outcome_text(result).c_str());
    return result;
}

} // namespace ferrule
