/*
 * Plays the USB adapter in front of the virtual console, with failures taken from the scenario.
 * Opens, closes, reads, writes and latency changes are counted from 1, and the scenario names the
 * failing ones by that number. Without a monitor, writes still succeed and reads come back empty.
 */
#include "adapter.h"

#include <algorithm>

namespace vconsole {

Adapter::Adapter(const Scenario &scenario, Monitor *monitor, WireLog &wire)
    : scenario_(scenario), monitor_(monitor), wire_(wire), latency_ms_(scenario.latency_ms) {}

// Looks ahead to the next open without counting it; an absent adapter overrides scripted failures.
int Adapter::next_open_failure() const {
    if (scenario_.adapter_absent) return -3;
    const auto scripted = scenario_.open_fails.find(opens_ + 1);
    return scripted != scenario_.open_fails.end() ? scripted->second : 0;
}

int Adapter::open() {
    // Must come before the increment, or the first open would be looked up as number 2. Failed
    // opens count too.
    int result = next_open_failure();
    ++opens_;
    if (result == 0 && open_) result = -5;
    if (result == 0) {
        open_ = true;
        if (monitor_ != nullptr) monitor_->power_on();
    }
    wire_.result("open", result);
    return result;
}

int Adapter::close() {
    ++closes_;
    // Released even when the close is scripted to fail, so the monitor is saved either way.
    release();
    const int result = scenario_.close_fails.hit(closes_) ? -1 : 0;
    wire_.result("close", result);
    return result;
}

void Adapter::release() {
    open_ = false;
    if (monitor_ != nullptr) monitor_->save();
}

int Adapter::flush() {
    if (monitor_ != nullptr) monitor_->discard_output();
    wire_.result("flush", 0);
    return 0;
}

int Adapter::write(std::span<const std::uint8_t> bytes, const TakeTime &take_time) {
    ++writes_;
    const long asked = static_cast<long>(bytes.size());
    // Nothing reaches the monitor on a failed write.
    if (scenario_.write_fails.hit(writes_)) {
        wire_.transfer("write", asked, -1, {});
        return -1;
    }
    if (monitor_ != nullptr) monitor_->feed(bytes, take_time);
    wire_.transfer("write", asked, static_cast<int>(bytes.size()), bytes);
    return static_cast<int>(bytes.size());
}

Adapter::Read Adapter::read(std::size_t max) {
    Read r;
    r.code = begin_read(max);
    // begin_read() has already logged the failure; going on would log this read twice.
    if (r.code < 0) return r;
    r.bytes = take(max).bytes;
    log_read(max, r.bytes);
    return r;
}

int Adapter::begin_read(std::size_t asked) {
    ++reads_;
    const auto failure = scenario_.read_fails.find(reads_);
    if (failure == scenario_.read_fails.end()) return 0;
    wire_.transfer("read", static_cast<long>(asked), failure->second, {});
    return failure->second;
}

Taken Adapter::take(std::size_t max) {
    std::size_t allowed = max;
    // Caps the total sent: with a limit of 100 and 90 sent, a read of 62 gets 10. The inner min
    // keeps the unsigned subtraction from wrapping.
    if (scenario_.silent_after)
        allowed = std::min<std::uint64_t>(max, *scenario_.silent_after -
                                                   std::min(sent_, *scenario_.silent_after));
    if (allowed == 0 || monitor_ == nullptr) return {};
    Taken taken = monitor_->take(allowed);
    sent_ += taken.bytes.size();
    return taken;
}

void Adapter::log_read(std::size_t asked, std::span<const std::uint8_t> bytes) {
    wire_.transfer("read", static_cast<long>(asked), static_cast<int>(bytes.size()), bytes);
}

int Adapter::set_latency(unsigned ms) {
    ++latency_sets_;
    const int result = scenario_.latency_fails.hit(latency_sets_) ? -2 : 0;
    // A failed change keeps the old latency, though the log shows the requested one.
    if (result == 0) latency_ms_ = ms;
    wire_.value("latency", ms, result);
    return result;
}

} // namespace vconsole
