/*
 * Moves bytes between the link's callers and its adapter, adding timeouts, cancellation and a way
 * to read bytes a second time. Reads take from the reread queue before they ask the adapter, and
 * while recording is on they also copy what they bring into a second queue. Stopping a recording
 * can put that copy back at the front of the reread queue, so a later read sees the same bytes
 * again. The shared link_context carries both queues, the last adapter failure and the silence
 * measured so far.
 */
#include "link/link_context.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ferrule {

namespace {

// Keeps the adapter's code when it failed outright, for the caller to report.
int noted(link_context &link, int result) {
    // A later success leaves the code in place; only link_forget_failure clears it here.
    if (result < 0) link.failure = result;
    return result;
}

int queued(const byte_queue &queue) {
    return queue.end - queue.first;
}

// Moves up to `length` of the queue's first bytes into `data`.
int take(byte_queue &queue, uint8_t *data, int length) {
    const int count = std::min(length, queued(queue));
    memcpy(data, queue.bytes.data() + queue.first, static_cast<size_t>(count));
    queue.first += count;
    if (queue.first == queue.end) queue = byte_queue{};
    return count;
}

// Makes the queue `older` followed by `newer`, the last REREAD_CAPACITY bytes of them.
void keep_latest(byte_queue &queue, const uint8_t *older, int older_length, const uint8_t *newer,
                 int newer_length) {
    std::array<uint8_t, size_t{2} * REREAD_CAPACITY> all;
    const int from_newer = std::min(newer_length, REREAD_CAPACITY);
    const int from_older = std::min(older_length, REREAD_CAPACITY);
    memcpy(all.data(), older + older_length - from_older, static_cast<size_t>(from_older));
    memcpy(all.data() + from_older, newer + newer_length - from_newer,
           static_cast<size_t>(from_newer));
    const int count = from_older + from_newer;
    const int kept = std::min(count, REREAD_CAPACITY);
    memcpy(queue.bytes.data(), all.data() + count - kept, static_cast<size_t>(kept));
    queue.first = 0;
    queue.end = kept;
}

// What one read brought: from the bytes given back first, else from the adapter.
int read_some(link_context &link, uint8_t *data, int length) {
    int result = take(link.reread, data, length);
    // The adapter is asked only when no given-back byte was left, so a read may bring fewer bytes
    // than requested without waiting for more.
    if (result == 0) result = noted(link, link.port.read(data, length));
    // Bytes from the reread queue are recorded too, so they can be given back again.
    if (result > 0 && link.recording) {
        const byte_queue before = link.recorded;
        keep_latest(link.recorded, before.bytes.data() + before.first, queued(before), data,
                    result);
    }
    return result;
}

} // namespace

bool link_cancelled(const link_context &link) {
    return link.cancel != nullptr && *link.cancel != 0;
}

// A short write returns false but leaves link.failure alone, as does a cancelled one, which never
// reaches the adapter.
bool link_write(link_context &link, const uint8_t *data, int length) {
    return !link_cancelled(link) && noted(link, link.port.write(data, length)) == length;
}

// The timeout limits the silence between bytes, not the whole read, since each arrival restarts
// both measures. On failure, bytes already received stay in `data` and are gone from the queue or
// adapter unless a recording gives them back.
bool link_read(link_context &link, uint8_t *data, int length) {
    using clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(link.timeout_ms);
    auto last_heard = clock::now();
    long long silent_ms = 0;
    // The silence just ended, by the count or by the clock, whichever says longer,
    // as either can end the read.
    const auto add_silence = [&] {
        const auto quiet =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - last_heard);
        link.silence_ms += std::max(silent_ms, static_cast<long long>(quiet.count()));
    };
    for (int got = 0; got < length;) {
        if (link_cancelled(link)) return false;
        const int result = read_some(link, data + got, length - got);
        if (result < 0) return false;
        if (result > 0) {
            got += result;
            link.heard = true;
            if (silent_ms > 0) add_silence();
            silent_ms = 0;
            last_heard = clock::now();
            continue;
        }
        // An empty read counts as one latency period: with a 100 ms timeout and 16 ms latency, the
        // seventh in a row reaches 112 and ends the read, even if the clock shows less.
        silent_ms += link.latency_ms;
        if (silent_ms >= link.timeout_ms || clock::now() - last_heard >= timeout) {
            add_silence();
            return false;
        }
    }
    return true;
}

bool link_write_byte(link_context &link, uint8_t byte) {
    return link_write(link, &byte, 1);
}

bool link_read_byte(link_context &link, uint8_t *byte) {
    return link_read(link, byte, 1);
}

void link_record_start(link_context &link) {
    link.recording = true;
    link.recorded = byte_queue{};
}

void link_record_forget(link_context &link) {
    link.recorded = byte_queue{};
}

void link_record_stop(link_context &link, bool give_back) {
    link.recording = false;
    // Copied before the clearing, because link_give_back needs the bytes afterwards.
    const byte_queue recorded = link.recorded;
    link.recorded = byte_queue{};
    if (give_back) link_give_back(link, recorded.bytes.data() + recorded.first, queued(recorded));
}

int link_given_back(const link_context &link) {
    return queued(link.reread);
}

void link_give_back(link_context &link, const uint8_t *data, int length) {
    const byte_queue before = link.reread;
    // The returned bytes go ahead of those still waiting, as they were read earlier. If both don't
    // fit, the front of `data` is lost first.
    keep_latest(link.reread, data, length, before.bytes.data() + before.first, queued(before));
}

// Makes a single attempt: zero means nothing came, and neither cancellation nor silence is looked
// at.
int link_poll(link_context &link, uint8_t *byte) {
    const int result = read_some(link, byte, 1);
    if (result > 0) link.heard = true;
    return result;
}

link_context make_link(adapter &port, const link_settings &settings) {
    // The link refers to `port` rather than owning it, so the adapter has to outlive the link.
    link_context link{port};
    link.timeout_ms = settings.timeout_ms;
    port.bound_reads(settings.timeout_ms);
    link.writes = settings.writes;
    link.streamed = settings.streamed;
    // Zero keeps the link's initial latency and leaves latency_chosen unset.
    if (settings.latency_ms != 0) {
        link.latency_ms = settings.latency_ms;
        link.latency_chosen = true;
    }
    link.cancel = settings.cancel;
    link.progress = settings.progress;
    link.denied_when_listed = settings.denied_when_listed;
    return link;
}

void link_forget_failure(link_context &link) {
    link.failure = 0;
}

int link_set_timeout(link_context &link, int timeout_ms) {
    const int before = link.timeout_ms;
    link.timeout_ms = timeout_ms;
    // Keeps the adapter's own wait in step with the link's timeout; the former value is returned
    // so that a caller can restore it.
    link.port.bound_reads(timeout_ms);
    return before;
}

void link_set_purpose(link_context &link, const char *purpose) {
    link.purpose = purpose;
}

void link_forget_unread(link_context &link) {
    link.reread = {};
}

} // namespace ferrule
