#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vconsole {

// What the console has queued for the host.
using Bytes = std::deque<std::uint8_t>;

inline constexpr std::size_t block_size = 2048;

// One data phase of the link: `total` bytes in blocks of up to 2048, each followed by
// the CRC-8 of the block and the host's verdict, 'N' (next) or 'A' (again).
// to_console: the host sends a block, the console answers the CRC of what it got.
// to_host: the console sends a block and the CRC of the true data.
class DataPhase {
  public:
    enum class Dir { to_console, to_host };
    // flip: the middle byte inverted, which the block's CRC-8 shows. keep_crc: the byte
    // before the middle inverted and the middle one changed so that the CRC-8 stays as
    // it was, which no check of the block can show (a block of one byte cannot be
    // changed so, and goes through whole).
    enum class Damage { none, flip, keep_crc };
    enum class Result { busy, done, bad_verdict, stalled };

    struct Hooks {
        // to_host: fills dst with the true bytes at offset into the transfer.
        std::function<void(std::uint32_t offset, std::span<std::uint8_t> dst)> read;
        // to_console: a block the host accepted with 'N'.
        std::function<void(std::uint32_t offset, std::span<const std::uint8_t> src)> commit;
        // How this try of block `block` (1-based; `attempt` 0 is the first try) is
        // damaged in transit.
        std::function<Damage(unsigned block, unsigned attempt)> damage;
    };

    DataPhase(Dir dir, std::uint32_t total, Hooks hooks);

    // The console stops for good once `offset` payload bytes have crossed: it sends (or
    // takes) no byte past it, nor the CRC of the block it cuts, as a console program that
    // hangs or gives the phase up.
    void stall_at(std::uint32_t offset) { stall_at_ = offset; }
    bool stalled() const { return stalled_; }

    // Queues the first block when the console sends.
    void start(Bytes &out);
    // Takes one byte from the host: block data or a verdict.
    Result on_byte(std::uint8_t byte, Bytes &out);

    bool done() const { return committed_ == total_; }
    // Block bytes are coming from the host: the console's next reply is a block's CRC.
    bool receiving_block() const {
        return dir_ == Dir::to_console && !awaiting_verdict_ && !done();
    }
    std::uint32_t committed() const { return committed_; }
    unsigned resends() const { return resends_; }

  private:
    std::size_t block_len() const;
    Damage damage_now() const;
    void send_block(Bytes &out);

    Dir dir_;
    std::uint32_t total_;
    Hooks hooks_;
    std::uint32_t committed_ = 0;
    std::vector<std::uint8_t> block_;
    bool awaiting_verdict_ = false;
    unsigned block_no_ = 1;
    unsigned attempt_ = 0;
    unsigned resends_ = 0;
    std::optional<std::uint32_t> stall_at_;
    bool stalled_ = false;
};

} // namespace vconsole
