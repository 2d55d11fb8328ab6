#include "data_phase.h"

#include "crc8.h"

#include <algorithm>

namespace vconsole {

DataPhase::DataPhase(Dir dir, std::uint32_t total, Hooks hooks)
    : dir_(dir), total_(total), hooks_(std::move(hooks)) {}

std::size_t DataPhase::block_len() const {
    return std::min<std::size_t>(total_ - committed_, block_size);
}

Damage DataPhase::damage_now() const {
    return hooks_.damage ? hooks_.damage(block_no_, attempt_) : Damage::none;
}

void DataPhase::apply(Damage damage, std::span<std::uint8_t> block) {
    if (damage == Damage::flip) block[block.size() / 2] ^= 0xFF;
    if (damage == Damage::keep_crc) change_keeping_crc8(block);
}

void DataPhase::start(Bytes &out) {
    if (dir_ == Dir::to_host && !done()) send_block(out);
}

void DataPhase::send_block(Bytes &out) {
    block_.resize(block_len());
    hooks_.read(committed_, block_);
    const std::uint8_t crc = crc8(block_);
    // The CRC stays that of the true data, as when bytes are hit on the cable.
    std::vector<std::uint8_t> sent(block_);
    apply(damage_now(), sent);
    out.insert(out.end(), sent.begin(), sent.end());
    out.push_back(crc);
    awaiting_verdict_ = true;
}

DataPhase::Result DataPhase::on_byte(std::uint8_t byte, Bytes &out) {
    if (done()) return Result::done;
    if (!awaiting_verdict_) {
        block_.push_back(byte);
        if (block_.size() < block_len()) return Result::busy;
        apply(damage_now(), block_);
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
    if (dir_ == Dir::to_console) hooks_.commit(committed_, block_);
    committed_ += static_cast<std::uint32_t>(block_len());
    block_.clear();
    ++block_no_;
    attempt_ = 0;
    if (done()) return Result::done;
    if (dir_ == Dir::to_host) send_block(out);
    return Result::busy;
}

} // namespace vconsole
