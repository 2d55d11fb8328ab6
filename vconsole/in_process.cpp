/*
 * Passes adapter calls made within the process on to a virtual console's plug, and turns each
 * outcome into a return code plus a stored reason text. One State holds the console, the
 * transfers, the open flag and the texts. A successful open must come first: until then reads,
 * writes and flushes are refused with a reason, while a close merely succeeds.
 */
#include "vconsole/in_process.h"

#include "console.h"
#include "direct_calls.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <thread>

namespace vconsole {

struct InProcessAdapter::State {
    explicit State(const char *dir) : console(dir != nullptr ? dir : "") {}

    Console console;
    DirectTransfers transfers;
    // The plug the console is behind; null when the scenario places it on none.
    const Plug *plug = nullptr;
    // Set only after open_plugged returned 0, and plug never changes after construction, so plug
    // is non-null whenever this is true.
    bool open = false;
    const char *text = "all fine"; // the context's, as libftdi1 leaves it
    // Said of an adapter not found on the bus by the open itself rather than by libftdi1,
    // and forgotten at the next call.
    const char *not_found = nullptr;
};

namespace {

// Keeps the pointer, not a copy, so the reason must outlive the State. The caller picks which of
// the two texts is replaced.
int fail(const char *&text, int code, const char *reason) {
    text = reason;
    return code;
}

} // namespace

InProcessAdapter::InProcessAdapter(const char *dir) : state_(std::make_unique<State>(dir)) {
    // There is no break, so with several plugs marked as the console's the last one wins.
    for (const Plug &plug : state_->console.plugs())
        if (plug.console) state_->plug = &plug;
    state_->console.adapter().wire().call("new");
}

InProcessAdapter::~InProcessAdapter() {
    state_->console.adapter().wire().call("free");
    if (state_->open) state_->plug->adapter->release();
}

int InProcessAdapter::open() {
    State &s = *state_;
    s.not_found = nullptr;
    if (s.plug == nullptr || !plugged_in(*s.plug)) return fail(s.not_found, -3, "device not found");
    // Opening again lets go of the adapter first, as libftdi1's open of a context does.
    if (s.open) s.plug->adapter->release();
    const int result = open_plugged(*s.plug);
    // An earlier open was already released above, so a failure here leaves the adapter closed even
    // if it was open before.
    s.open = result == 0;
    return fail(s.text, result, open_error_text(result));
}

int InProcessAdapter::close() {
    State &s = *state_;
    s.not_found = nullptr;
    if (!s.open) {
        s.console.adapter().wire().result("close", 0);
        return 0;
    }
    // Cleared before the close, so even a failing close counts as closed and the destructor does
    // not release the adapter as well.
    s.open = false;
    // A failed close leaves the text as it was, like libftdi1.
    return s.plug->adapter->close();
}

int InProcessAdapter::flush() {
    State &s = *state_;
    s.not_found = nullptr;
    if (!s.open)
        return fail(s.text, unavailable(s.console.adapter().wire(), "flush", -1), unavailable_text);
    return s.plug->adapter->flush();
}

int InProcessAdapter::set_latency(unsigned char milliseconds) {
    State &s = *state_;
    s.not_found = nullptr;
    WireLog &wire = s.console.adapter().wire();
    // Only the lower bound needs a test, since an unsigned char cannot exceed 255.
    if (milliseconds < 1) {
        wire.value("latency", milliseconds, -1);
        return fail(s.text, -1, "latency out of range. Only valid for 1-255");
    }
    if (!s.open) {
        wire.value("latency", milliseconds, -3);
        return fail(s.text, -3, unavailable_text);
    }
    if (s.plug->adapter->set_latency(milliseconds) < 0)
        return fail(s.text, -2, "unable to set latency timer");
    return 0;
}

int InProcessAdapter::read(std::uint8_t *data, int size) {
    State &s = *state_;
    s.not_found = nullptr;
    const long asked = size < 0 ? 0 : size;
    if (!s.open)
        return fail(s.text, unavailable(s.console.adapter().wire(), "read", asked),
                    unavailable_text);
    const DirectTransfers::Read got = s.transfers.read(*s.plug, static_cast<std::size_t>(asked));
    if (got.code < 0) return fail(s.text, got.code, "usb bulk read failed");
    std::copy(got.bytes.begin(), got.bytes.end(), data);
    // The transfer only reports the wait; it is spent here, blocking the calling thread.
    if (got.wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(got.wait_ms));
    return static_cast<int>(got.bytes.size());
}

int InProcessAdapter::write(const std::uint8_t *data, int size) {
    State &s = *state_;
    s.not_found = nullptr;
    const long asked = size < 0 ? 0 : size;
    if (!s.open)
        return fail(s.text, unavailable(s.console.adapter().wire(), "write", asked),
                    unavailable_text);
    const int result = s.transfers.write(
        *s.plug, std::span<const std::uint8_t>(data, static_cast<std::size_t>(asked)));
    if (result < 0) return fail(s.text, result, "usb bulk write failed");
    return result;
}

const char *InProcessAdapter::error_text() const {
    // The not-found text hides the other only until the next call: after a first open fails with
    // -3, a close brings back "all fine".
    return state_->not_found != nullptr ? state_->not_found : state_->text;
}

} // namespace vconsole
