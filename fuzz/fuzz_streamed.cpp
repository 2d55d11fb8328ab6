// Streamed verdicts (--fast): uploads, downloads and download series against a console
// that runs the monitor's rules byte by byte, as the host's bytes come (a frame, "G",
// the blocks, a CRC byte after each, a verdict read only then), while the fuzz input
// damages blocks in either direction, loses a byte on the way, and cuts the console's
// bytes into reads of any size with empty ones between.
//
// Without a lost byte the call must succeed exactly when no command, its repairs
// counted, met a third damaged block; and then the console's memory holds the upload,
// or the download the console's memory, byte for byte, and the console has been left
// between commands with nothing unread. With a lost byte the call must end (the link's
// timeout) without a sanitizer finding; what it returns is the weak CRC-8's to decide.
#include <deque>
#include <vector>

#include "link/command_frame.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

constexpr uint32_t MEMORY_SIZE = 1 << 16;
constexpr uint32_t LONGEST_PAYLOAD = 5 * BLOCK_SIZE + 300;
constexpr uint32_t LINE_STRIDE = 2048;
constexpr int MOST_LINES = 6;

class monitor_console final : public adapter_peer {
  public:
    monitor_console(choices &input, std::vector<uint8_t> &memory)
        : input_(input), memory_(memory) {}

    // Damage per command frame taken, in order.
    std::vector<int> damage;
    bool lost = false;

    bool idle() const { return mode_ == mode::command && fill_ == 0 && out_.empty(); }

    int read(uint8_t *data, int size) override {
        if (out_.empty()) return 0;
        const uint8_t how = input_.byte();
        // An empty read now and then, never enough of them to reach the timeout.
        if (how >= 0xF0 && empties_ < EMPTY_READS_TO_GIVE_UP - 2) {
            ++empties_;
            return 0;
        }
        empties_ = 0;
        size_t n = std::min<size_t>(static_cast<size_t>(size), out_.size());
        if (how != 0) n = std::min<size_t>(n, how % 97 + 1u);
        for (size_t i = 0; i < n; ++i) {
            data[i] = out_.front();
            out_.pop_front();
        }
        return static_cast<int>(n);
    }

    int write(const uint8_t *data, int size) override {
        for (int i = 0; i < size; ++i)
            if (!drop()) take(data[i]);
        return size;
    }

  private:
    enum class mode { command, to_console, to_host };

    // A byte lost on the way, in either direction, at most once a call.
    bool drop() {
        if (lost || input_.byte() != 0xA7) return false;
        lost = true;
        return true;
    }

    void send(uint8_t byte) {
        if (!drop()) out_.push_back(byte);
    }

    uint32_t block_length() const { return std::min(count_ - done_, BLOCK_SIZE); }

    // Whether this passage of a block is damaged; counted against the command.
    bool damaged() {
        if (input_.byte() % 8 != 1) return false;
        ++damage.back();
        return true;
    }

    void send_block() {
        block_.resize(block_length());
        for (uint32_t i = 0; i < block_.size(); ++i)
            block_[i] = memory_[(address_ + done_ + i) % MEMORY_SIZE];
        const uint8_t crc = reference_crc8(block_.data(), block_.size());
        const bool hit = damaged();
        for (uint32_t i = 0; i < block_.size(); ++i)
            send(hit && i == block_.size() / 2 ? static_cast<uint8_t>(~block_[i]) : block_[i]);
        send(crc);
        awaiting_verdict_ = true;
    }

    void take(uint8_t byte) {
        switch (mode_) {
        case mode::command:
            frame_[fill_++] = byte;
            if (fill_ == FRAME_SIZE) {
                fill_ = 0;
                on_frame();
            }
            return;
        case mode::to_console:
            if (!awaiting_verdict_) {
                block_.push_back(byte);
                if (block_.size() < block_length()) return;
                if (damaged()) block_[block_.size() / 2] ^= 0xFF;
                send(reference_crc8(block_.data(), block_.size()));
                awaiting_verdict_ = true;
                return;
            }
            on_verdict(byte);
            return;
        case mode::to_host:
            if (awaiting_verdict_) on_verdict(byte);
            return;
        }
    }

    void on_frame() {
        if (reference_crc8(frame_, 9) != frame_[9]) {
            send(REPLY_BAD);
            return;
        }
        const uint8_t code = frame_[0];
        address_ = frame_first(frame_);
        count_ = frame_second(frame_);
        done_ = 0;
        block_.clear();
        awaiting_verdict_ = false;
        damage.push_back(0);
        send(REPLY_GOOD);
        if (count_ == 0) return;
        if (code == CMD_UPLOAD) mode_ = mode::to_console;
        if (code == CMD_DOWNLOAD) {
            mode_ = mode::to_host;
            send_block();
        }
    }

    void on_verdict(uint8_t byte) {
        awaiting_verdict_ = false;
        if (byte == BLOCK_AGAIN) {
            block_.clear();
            if (mode_ == mode::to_host) send_block();
            return;
        }
        if (byte != BLOCK_NEXT) {
            mode_ = mode::command;
            return;
        }
        if (mode_ == mode::to_console)
            for (uint32_t i = 0; i < block_.size(); ++i)
                memory_[(address_ + done_ + i) % MEMORY_SIZE] = block_[i];
        done_ += block_length();
        block_.clear();
        if (done_ == count_) {
            mode_ = mode::command;
            return;
        }
        if (mode_ == mode::to_host) send_block();
    }

    choices &input_;
    std::vector<uint8_t> &memory_;
    std::deque<uint8_t> out_;
    int empties_ = 0;
    mode mode_ = mode::command;
    command_frame frame_{};
    int fill_ = 0;
    uint32_t address_ = 0, count_ = 0, done_ = 0;
    std::vector<uint8_t> block_;
    bool awaiting_verdict_ = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    capture_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    choices input(data, size);
    std::vector<uint8_t> memory = pattern_bytes(MEMORY_SIZE, input.byte());
    monitor_console console(input, memory);
    adapter_double port{console};
    link_context link{port};
    link.latency_ms = LATENCY_MS;
    link.timeout_ms = TIMEOUT_MS;
    link.streamed = true;
    link.writes = block_writes::whole;
    clear_reports();

    const uint8_t how = input.byte();
    const uint32_t address = input.number(2);
    bool result = false;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> got;
    if (how % 3 == 0) {
        const uint32_t count = input.number(2) % (LONGEST_PAYLOAD + 1);
        expected = pattern_bytes(count, input.byte());
        result = send_command(link, CMD_UPLOAD, expected.data(), address, count);
        for (uint32_t i = 0; i < count; ++i)
            got.push_back(memory[(address + i) % MEMORY_SIZE]);
    } else {
        // One download, or a series of lines as a VRAM capture makes them.
        const int lines = how % 3 == 1 ? 1 : input.byte() % MOST_LINES + 1;
        const uint32_t length =
            lines == 1 ? input.number(2) % (LONGEST_PAYLOAD + 1) : input.number(2) % BLOCK_SIZE + 1;
        std::vector<download_part> parts;
        for (int line = 0; line < lines; ++line) {
            const uint32_t at = address + static_cast<uint32_t>(line) * LINE_STRIDE;
            parts.push_back({at, length, static_cast<uint32_t>(line) * length});
            for (uint32_t i = 0; i < length; ++i)
                expected.push_back(memory[(at + i) % MEMORY_SIZE]);
        }
        got.assign(expected.size(), 0);
        result = download_series(link, parts, store_block, got.data(), nullptr);
    }
    if (console.lost) return 0;

    // The commands are the parts in order, then the repairs, each of one block; a
    // repair's damage belongs to the command whose block it repairs, which the console
    // cannot tell, so the budget is checked on the whole: no damage at all must
    // succeed, and a success must have met no command's third.
    int total = 0;
    for (int d : console.damage)
        total += d;
    if (total == 0 && !result) finding("a streamed transfer without damage failed");
    if (total > 0 && total < 3 && !result)
        finding("a streamed transfer with fewer damaged blocks than the budget failed");
    if (result && got != expected) finding("a streamed transfer succeeded with wrong bytes");
    if (result && !console.idle()) finding("a streamed transfer left the console mid-command");
    return 0;
}
