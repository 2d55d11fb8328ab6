#include "ops/adapter_open.h"

#include "common/reporter.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/operation.h"

namespace ferrule {

namespace {

// Where the package puts the rule that gives the adapter to the plugdev group.
constexpr const char *UDEV_RULE = "/usr/lib/udev/rules.d/70-ferrule.rules";

// The console may refuse the first frame while it is busy, so a failed reset frame
// goes once more; but both tries share one read timeout, so that a console that does
// not answer at all costs one timeout, not two.
bool send_reset(link_context &link) {
    const long long silence_before = link.silence_ms;
    if (send_command(link, CMD_RESET, nullptr, 0, 0)) return true;
    const long long left = link.timeout_ms - (link.silence_ms - silence_before);
    if (left <= 0 || link_cancelled(link)) return false;
    const int whole = link.timeout_ms;
    link.timeout_ms = static_cast<int>(left);
    const bool taken = send_command(link, CMD_RESET, nullptr, 0, 0);
    link.timeout_ms = whole;
    return taken;
}

} // namespace

void report_no_permission() {
    report(report_level::error,
           "No permission to open the adapter. The udev rule that ferrule's package installs,\n"
           "%s, gives 0403:6001 adapters to the plugdev group:\n"
           "join it (sudo usermod -aG plugdev \"$USER\", then log out and in again) and plug\n"
           "the adapter in again.\n",
           UDEV_RULE);
}

bool open_denied(int code, bool denied_when_listed) {
    return code == ADAPTER_NO_PERMISSION ||
           (code == ADAPTER_LIBUSB_OPEN_FAILED && denied_when_listed);
}

bool open_adapter(link_context &link) {
    const int result = link.port.open();
    if (result < 0) {
        report(report_level::error, "Unable to open USB device: %d (%s)\n", result,
               link.port.error_text());
        if (open_denied(result, link.denied_when_listed)) report_no_permission();
        return false;
    }
    if (!link.latency_chosen) return true;
    const int set = link.port.set_latency(link.latency_ms);
    if (set >= 0) return true;
    report(report_level::error, "Unable to set the latency timer: %d (%s)\n", set,
           link.port.error_text());
    return false;
}

bool close_adapter(adapter &port) {
    const int result = port.close();
    if (result >= 0) return true;
    report(report_level::error, "Unable to close USB device: %d (%s)\n", result, port.error_text());
    return false;
}

namespace {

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
