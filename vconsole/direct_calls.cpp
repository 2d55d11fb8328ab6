/*
 * Turns adapter results into what a direct caller expects, and adds a slow console's delay to
 * reads and writes. A write sets answer_due_, and reads before that moment come back empty.
 * Nothing sleeps here: read only reports wait_ms, and the caller does the waiting.
 */
#include "direct_calls.h"

namespace vconsole {

const char *open_error_text(int code) {
    switch (code) {
    case 0:
        return "all fine";
    case -3:
        return "device not found";
    case -4:
        return "libusb_open() failed";
    case -5:
        return "unable to claim usb device. Make sure the default FTDI driver is not in use";
    case -6:
        return "ftdi_usb_reset failed";
    case -7:
        return "set baudrate failed";
    case -8:
        return "inappropriate permissions on device!";
    default:
        return "usb device open failed";
    }
}

bool plugged_in(const Plug &plug) {
    return !plug.console || plug.adapter->next_open_failure() != -3;
}

int open_plugged(const Plug &plug) {
    const int result = plug.adapter->open();
    // Codes -4 to -8 pass through; other failures, such as -1, become -5.
    if (result < 0 && (result < -8 || result > -4)) return -5;
    return result;
}

int unavailable(WireLog &wire, const char *call, long asked) {
    if (asked < 0)
        wire.result(call, unavailable_code);
    else
        wire.transfer(call, asked, unavailable_code, {});
    return unavailable_code;
}

int DirectTransfers::write(const Plug &plug, std::span<const std::uint8_t> bytes) {
    const int result = plug.adapter->write(bytes);
    if (result < 0) return result;
    // Each successful write to a slow console starts the delay afresh. Until one does, answer_due_
    // is the clock's epoch and holds nothing back.
    if (const unsigned delay = plug.scenario->answer_delay_ms; delay > 0 && plug.console)
        answer_due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    return result;
}

DirectTransfers::Read DirectTransfers::read(const Plug &plug, std::size_t asked) {
    Read got;
    Adapter &adapter = *plug.adapter;
    got.code = adapter.begin_read(asked);
    // begin_read has already logged the failure, so log_read is skipped.
    if (got.code < 0) return got;
    // A slow console has not answered yet: the read finds nothing, as on the chip.
    if (std::chrono::steady_clock::now() >= answer_due_) got.bytes = adapter.take(asked).bytes;
    adapter.log_read(asked, got.bytes);
    if (got.bytes.empty() && asked > 0) got.wait_ms = adapter.latency_ms();
    return got;
}

} // namespace vconsole
