#include "adapter.h"

#include <algorithm>

namespace vconsole {

Adapter::Adapter(const Scenario &scenario, Monitor &monitor, WireLog &wire)
    : scenario_(scenario), monitor_(monitor), wire_(wire) {}

int Adapter::open() {
    ++opens_;
    int result = 0;
    const auto scripted = scenario_.open_fails.find(opens_);
    if (scenario_.adapter_absent)
        result = -3;
    else if (scripted != scenario_.open_fails.end())
        result = scripted->second;
    else if (open_)
        result = -5;
    if (result == 0) {
        open_ = true;
        monitor_.power_on();
    }
    wire_.result("open", result);
    return result;
}

int Adapter::close() {
    ++closes_;
    release();
    const int result = scenario_.close_fails.hit(closes_) ? -1 : 0;
    wire_.result("close", result);
    return result;
}

void Adapter::release() {
    open_ = false;
    monitor_.save();
}

int Adapter::flush() {
    monitor_.discard_output();
    wire_.result("flush", 0);
    return 0;
}

int Adapter::write(std::span<const std::uint8_t> bytes) {
    ++writes_;
    const long asked = static_cast<long>(bytes.size());
    if (scenario_.write_fails.hit(writes_)) {
        wire_.transfer("write", asked, -1, {});
        return -1;
    }
    monitor_.feed(bytes);
    wire_.transfer("write", asked, static_cast<int>(bytes.size()), bytes);
    return static_cast<int>(bytes.size());
}

Adapter::Read Adapter::read(std::size_t max) {
    ++reads_;
    Read r;
    const long asked = static_cast<long>(max);
    if (const auto failure = scenario_.read_fails.find(reads_);
        failure != scenario_.read_fails.end()) {
        r.code = failure->second;
        wire_.transfer("read", asked, r.code, {});
        return r;
    }
    std::size_t allowed = max;
    if (scenario_.silent_after)
        allowed = std::min<std::uint64_t>(max, *scenario_.silent_after -
                                                   std::min(sent_, *scenario_.silent_after));
    if (allowed > 0) r.bytes = monitor_.take(allowed).bytes;
    sent_ += r.bytes.size();
    wire_.transfer("read", asked, static_cast<int>(r.bytes.size()), r.bytes);
    return r;
}

} // namespace vconsole
