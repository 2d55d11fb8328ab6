/*
 * Runs an exchange once on a live console while copying what each read returned, then builds a
 * second link whose reads are answered from that copy. The recording, the peer, its port and the
 * link are file-wide, and each rests on the one before. Opening comes first, a rewind precedes
 * each further pass, and the match is asked after the pass, while the replay is still open.
 */
#include "replayed_console.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "adapter_calls.h"
#include "console_peer.h"

using namespace ferrule;

namespace {

// The live console, with each read's bytes kept in order.
class recording_peer final : public adapter_peer {
  public:
    explicit recording_peer(std::vector<std::vector<uint8_t>> &reads) : reads_(reads) {}
    int read(uint8_t *data, int size) override {
        const int got = live_.read(data, size);
        // A negative result would give an invalid range; it is stored as an empty read, which
        // keeps the count of reads in step.
        reads_.emplace_back(data, data + std::max(got, 0));
        return got;
    }
    int write(const uint8_t *data, int size) override { return live_.write(data, size); }
    int open() override { return live_.open(); }
    int close() override { return live_.close(); }

  private:
    console_peer live_{nullptr};
    std::vector<std::vector<uint8_t>> &reads_;
};

// The recorded reads, served again in order; writes are taken whole.
class replay_peer final : public adapter_peer {
  public:
    explicit replay_peer(const std::vector<std::vector<uint8_t>> &reads) : reads_(reads) {}
    int read(uint8_t *data, int size) override {
        if (next_ == reads_.size()) {
            matched_ = false;
            return -1;
        }
        const std::vector<uint8_t> &bytes = reads_[next_++];
        // A recorded chunk is never split: one of 3 bytes answers a request for 64 with 3, but
        // fails a request for 2.
        if (static_cast<int>(bytes.size()) > size) {
            matched_ = false;
            return -1;
        }
        memcpy(data, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    }
    int write(const uint8_t *, int size) override { return size; }
    void rewind() {
        next_ = 0;
        matched_ = true;
    }
    // The position check also catches a pass that stopped before using up the recording.
    bool matched() const { return matched_ && next_ == reads_.size(); }

  private:
    const std::vector<std::vector<uint8_t>> &reads_;
    size_t next_ = 0;
    bool matched_ = true;
};

std::vector<std::vector<uint8_t>> recorded;
std::unique_ptr<replay_peer> replay;
std::unique_ptr<adapter_double> replay_port;
std::optional<link_context> replay_link;

} // namespace

link_context &open_replayed_console(bool (*exchange)(link_context &link)) {
    recorded.clear();
    {
        recording_peer recorder(recorded);
        adapter_double port(recorder);
        port.open();
        link_context link{port};
        quiet_reports quiet;
        exchange(link);
        port.close();
    }
    replay = std::make_unique<replay_peer>(recorded);
    replay_port = std::make_unique<adapter_double>(*replay);
    replay_link.emplace(link_context{*replay_port});
    return *replay_link;
}

void rewind_replay() {
    replay->rewind();
}

bool replay_matched() {
    return replay->matched();
}

void close_replayed_console() {
    // Taken down in reverse order of building, since the replay peer refers to the recording.
    replay_link.reset();
    replay_port.reset();
    replay.reset();
    recorded.clear();
}

uint64_t replay_calls() {
    return replay_port->counts.transfers();
}
