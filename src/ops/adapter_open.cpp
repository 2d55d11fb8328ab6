#include "ops/adapter_open.h"

#include "common/reporter.h"
#include "common/tuning.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

// Where the package puts the rule that gives the adapter to the plugdev group.
constexpr const char *UDEV_RULE = "/usr/lib/udev/rules.d/70-ferrule.rules";

// A streamed upload's write: its blocks, each with the verdict before it.
constexpr int STREAMED_WRITE_BYTES = static_cast<int>(BLOCKS_PER_WRITE * (1 + BLOCK_SIZE));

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
    // --fast writes several blocks at a time, each write one USB transfer.
    if (link.streamed) link.port.set_write_transfer(STREAMED_WRITE_BYTES);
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

} // namespace ferrule
