/*
 * Runs a data phase as a state machine that moves when the host sends a byte. Each block passes
 * through transfer, CRC and verdict, and awaiting_verdict_ tells on_byte whether the next byte is
 * data or a verdict. 'N' advances committed_ and the block number, while 'A' repeats the same
 * offset with a higher attempt, so damage can hit one try and spare the next. When the console
 * sends, start must come first, or the host's first byte would be taken as block data.
 */
#include "data_phase.h"

#include "crc8.h"

#include <algorithm>

namespace vconsole {

DataPhase::DataPhase(Dir dir, std::uint32_t total, Hooks hooks)
    : dir_(dir), total_(total), hooks_(std::move(hooks)) {}

// The last block may be short: a total of 5000 goes as 2048, 2048 and 904.
std::size_t DataPhase::block_len() const {
    return std::min<std::size_t>(total_ - committed_, block_size);
}

DataPhase::Damage DataPhase::damage_now() const {
    return hooks_.damage ? hooks_.damage(block_no_, attempt_) : Damage::none;
}

namespace {

// CRC-8 is linear: a change d to one byte alters the register by crc8({d}) from 0, and
// the same change to the byte after it cancels that.
void damage_block(std::span<std::uint8_t> block, DataPhase::Damage damage) {
    const std::size_t middle = block.size() / 2;
    if (damage == DataPhase::Damage::flip) block[middle] ^= 0xFF;
    if (damage != DataPhase::Damage::keep_crc || block.size() < 2) return;
    const std::uint8_t change = 0xFF;
    const std::uint8_t one[1] = {change};
    // The second change is crc8 of 0xFF from 0, which is 0x35. In a full block, byte 1023 is
    // inverted and byte 1024 is xored with 0x35.
    block[middle - 1] ^= change;
    block[middle] ^= crc8(one, 0);
}

} // namespace

void DataPhase::start(Bytes &out) {
    if (dir_ == Dir::to_host && !done()) send_block(out);
}

void DataPhase::send_block(Bytes &out) {
    block_.resize(block_len());
    hooks_.read(committed_, block_);
    // With a stall at 3000, the second block starts at 2048 and would end at 4096, so 952 bytes go
    // out and no CRC. A stall exactly at a block's end lets that block finish.
    if (stall_at_ && committed_ + block_.size() > *stall_at_) {
        const auto sent = static_cast<long>(*stall_at_ - committed_);
        out.insert(out.end(), block_.begin(), block_.begin() + sent);
        stalled_ = true;
        return;
    }
    const std::uint8_t crc = crc8(block_);
    // The CRC stays that of the true data, as when a byte is hit on the cable.
    const Damage damage = damage_now();
    if (damage == Damage::none) {
        out.insert(out.end(), block_.begin(), block_.end());
    } else {
        std::vector<std::uint8_t> sent(block_);
        damage_block(sent, damage);
        out.insert(out.end(), sent.begin(), sent.end());
    }
    out.push_back(crc);
    awaiting_verdict_ = true;
}

DataPhase::Result DataPhase::on_byte(std::uint8_t byte, Bytes &out) {
    if (stalled_) return Result::stalled;
    if (done()) return Result::done;
    if (!awaiting_verdict_) {
        // Tested before the byte is stored, so a stall at 10 takes ten bytes and stops on the
        // eleventh.
        if (stall_at_ && committed_ + block_.size() >= *stall_at_) {
            stalled_ = true;
            return Result::stalled;
        }
        block_.push_back(byte);
        if (block_.size() < block_len()) return Result::busy;
        // Damage comes before the CRC here, since the console answers for what it received; the
        // host finds a flip by comparing.
        damage_block(block_, damage_now());
        out.push_back(crc8(block_));
        awaiting_verdict_ = true;
        return Result::busy;
    }
    awaiting_verdict_ = false;
    if (byte == 'A') {
        ++attempt_;
        ++resends_;
        block_.clear();
        if (dir_ == Dir::to_host) send_block(out);
        return Result::busy;
    }
    if (byte != 'N') return Result::bad_verdict;
    // The block is committed as it arrived, so damage that kept the CRC ends up in the console's
    // data.
    if (dir_ == Dir::to_console) hooks_.commit(committed_, block_);
    committed_ += static_cast<std::uint32_t>(block_len());
    block_.clear();
    ++block_no_;
    attempt_ = 0;
    if (done()) return Result::done;
    if (dir_ == Dir::to_host) send_block(out);
    // Sending the next block may itself have reached the stall.
    return stalled_ ? Result::stalled : Result::busy;
}

} // namespace vconsole
