#pragma once
// A console that plays a conversation worked out in advance: the bytes it sends,
// how they come out of the adapter (a few at a time, after a silence, with a
// failed read), and the bytes the host must send back, in order. The fuzz input
// chooses the console's side; what the host must answer follows from it and from
// the link's rules, so a host that answers anything else, reads when it should
// write, writes when it should read or waits longer than its timeout is a finding.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "adapter_double.h"

// Prints what was found and aborts, so that libFuzzer keeps the input.
[[noreturn]] void finding(const char *what, const char *detail = "");

// The link's CRC-8, from its polynomial rather than from the product's table.
uint8_t reference_crc8(const uint8_t *data, size_t length);

// A block sink that puts each block at its place in the buffer `context` points to.
void store_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length);

// The fuzz input read as a sequence of choices. Past its end every choice is 0,
// which the targets read as the calm case, so every input ends in a clean run.
class choices {
  public:
    choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    // `bytes` bytes, most significant first.
    uint32_t number(int bytes);
    bool exhausted() const { return position_ >= size_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// Empty reads in a row after which the targets' links give up: their timeout over
// their latency timer (link_context::timeout_ms / latency_ms).
constexpr int LATENCY_MS = 250;
constexpr int TIMEOUT_MS = 1000;
constexpr int EMPTY_READS_TO_GIVE_UP = TIMEOUT_MS / LATENCY_MS;

// A segment's bytes: up to 16 kept in place, more on the heap. Most segments are a
// verdict, a CRC byte or a 4-byte reply, and allocating each one was a good part of
// a target's time under AddressSanitizer.
class segment_bytes {
  public:
    segment_bytes() = default;
    segment_bytes(const uint8_t *data, size_t size) : size_(size) {
        if (size > IN_PLACE)
            heap_.assign(data, data + size);
        else if (size > 0)
            std::copy_n(data, size, in_place_.begin());
    }
    segment_bytes(std::initializer_list<uint8_t> bytes)
        : segment_bytes(bytes.begin(), bytes.size()) {}
    segment_bytes(const std::vector<uint8_t> &bytes) : segment_bytes(bytes.data(), bytes.size()) {}
    segment_bytes(std::vector<uint8_t> &&bytes) : size_(bytes.size()) {
        if (size_ > IN_PLACE)
            heap_ = std::move(bytes);
        else if (size_ > 0)
            std::copy_n(bytes.begin(), size_, in_place_.begin());
    }
    uint8_t *data() { return size_ > IN_PLACE ? heap_.data() : in_place_.data(); }
    const uint8_t *data() const { return size_ > IN_PLACE ? heap_.data() : in_place_.data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    static constexpr size_t IN_PLACE = 16;
    std::array<uint8_t, IN_PLACE> in_place_{};
    std::vector<uint8_t> heap_;
    size_t size_ = 0;
};

struct segment {
    enum kind_t {
        CONSOLE_SENDS, // `bytes`, at most `chunk` a read (0: as many as asked)
        HOST_SENDS,    // `bytes` expected; `fail_write` fails the write that carries them
        QUIET,         // `empties` reads that bring nothing
        READ_FAILS,    // one read returns an adapter error
        END,           // the host must neither read nor write any more
    } kind;
    segment_bytes bytes;
    explicit segment(kind_t k, segment_bytes b = {}) : kind(k), bytes(std::move(b)) {}

    int chunk = 0;
    int empties = 0;
    int fail_write = 0; // the write's result instead of its length: negative, or short
    // Runs once the host has sent all of `bytes`; for a segment whose bytes are
    // only known then (`any_bytes`), it decides whether they are right.
    std::function<void(const uint8_t *)> on_sent;
    bool any_bytes = false;
    size_t done = 0;
};

// The segments still to play, oldest first. A vector read from a moving front and
// emptied whole once played through keeps its storage from one step to the next: a
// deque allocated and freed a node every few segments, a tenth of a target's time.
class segment_queue {
  public:
    bool empty() const { return head_ == items_.size(); }
    size_t size() const { return items_.size() - head_; }
    segment &front() { return items_[head_]; }
    const segment &front() const { return items_[head_]; }
    segment &back() { return items_.back(); }
    segment &operator[](size_t i) { return items_[head_ + i]; }
    void push_back(segment s) { items_.push_back(std::move(s)); }
    // Drops the first `count` segments.
    void pop_front(size_t count = 1) {
        head_ += count;
        if (head_ == items_.size()) clear();
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }

  private:
    std::vector<segment> items_;
    size_t head_ = 0;
};

// The peer of the adapter double the targets put under the link: its reads and writes
// play the script; the rest is the double's one adapter, always there.
class scripted_console : public adapter_peer {
  public:
    segment_queue script;
    // Called when a read finds the script empty: appends the next step of the
    // conversation, or returns false when there is none (the read then brings nothing).
    std::function<bool()> refill;

    int read(uint8_t *data, int size) override;
    int write(const uint8_t *data, int size) override;

    void console_sends(segment_bytes bytes, int chunk = 0);
    void host_sends(segment_bytes bytes, int fail_write = 0);
    void quiet(int empties);
    void read_fails();
    void end();
    // Whether the host has gone through every segment but a final END.
    bool finished() const;
};

// A data phase as its policy would carry it, block by block, with the faults the
// input picks. The console's side is appended to `console.script`.
struct phase_outcome {
    bool completes;                // every block went through
    std::vector<uint8_t> received; // receiving: the bytes the host took, block by block
    std::string text;              // the progress and resend lines the host prints
    uint32_t blocks_produced;      // sending: blocks the host produced, resends not counted
    // When the phase fails: what the console sent since the last block that held, which a
    // policy that gives back hands to the link to be read again (its last REREAD_CAPACITY).
    std::vector<uint8_t> unconfirmed;
};

struct phase_rules {
    int damage_budget; // as block_policy: negative for none
    bool report;       // the progress and resend lines
    bool whole_blocks; // link_context::writes is block_writes::whole
    bool faults_end;   // read and write errors may end the phase (false: only silence)
    bool silence;      // the console may stop in the middle and say nothing more
};

// The console sends `data` (a download, a name, a PCDRV write): damaged blocks,
// CRC bytes that do not match, silence in the middle.
phase_outcome console_sends_blocks(scripted_console &console, choices &input,
                                   const std::vector<uint8_t> &data, const phase_rules &rules);
// The host sends `data` (an upload, a PCDRV read): the console answers each block
// with its CRC, or with a wrong one, or not at all.
phase_outcome host_sends_blocks(scripted_console &console, choices &input,
                                const std::vector<uint8_t> &data, const phase_rules &rules);

// One send_command as the console plays it: the host's frame (whose write may fail),
// the console's answer ("G" after a pause, "B", any other byte, silence, a failed
// read), then the data phase under the command's damage budget, with progress
// lines. `data` is what moves: the console's bytes for a download, the host's
// otherwise; none for the flash command. `completes` tells whether the call succeeds.
phase_outcome command_exchange(scripted_console &console, choices &input, uint8_t code,
                               uint32_t address, uint32_t count, const std::vector<uint8_t> &data,
                               bool whole_blocks);

segment_bytes be32_bytes(uint32_t value);
// The frame the host sends or the console sends: code, two big-endian fields, CRC-8.
std::vector<uint8_t> frame_bytes(uint8_t code, uint32_t first, uint32_t second);

// The host's reports are kept in memory instead of printed, so that a target can read
// back what it said on standard output since it last cleared them.
void capture_reports();
void clear_reports();
std::string printed();
// Bytes that differ from one input to the next without costing input: a simple
// generator seeded by one input byte.
std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed);
