/*
 * Turns the host's bytes into queued replies and state changes, one byte at a time, in one of
 * three modes: collecting a command frame, running a block data phase, or running the scripted
 * program. A good frame is answered in `out_` and may open a data phase, whose end saves the state
 * and returns to command mode or, after 'E', starts the program. `take()` drains `out_` and lets a
 * running program add to it. Once time is kept, `ready_` runs parallel to `out_`, one stamp for
 * each byte, so whatever removes bytes from one must do so in both.
 */
#include "monitor.h"

#include "state_files.h"

#include <algorithm>

namespace vconsole {

namespace {

// A function, not a global, so that it is ready even if ftdi_* is called during static init.
const Frame &reset_frame() {
    static const Frame frame = encode_frame('R', 0, 0);
    return frame;
}

} // namespace

// Keeps a reference to the scenario, so it must outlive the monitor. `dir_` is declared before
// `events_` and `runner_`, so it is already filled when they are built from it.
Monitor::Monitor(const Scenario &scenario, const Program &program, std::string dir)
    : scenario_(scenario), dir_(std::move(dir)), events_(dir_.empty() ? "" : dir_ + "/events.log"),
      runner_(program, dir_) {}

void Monitor::power_on() {
    // Later calls do nothing, so reopening neither reloads the state over what is in memory nor
    // restarts the program.
    if (powered_) return;
    powered_ = true;
    load_state(dir_, state_);
    if (scenario_.program_starts_at_open) start_program();
}

void Monitor::keep_time(const ConsolePace &pace) {
    timed_ = true;
    pace_ = pace;
    // Bytes queued before timing began count as ready at `last_ready_`, which makes both queues
    // equally long, as `stamp_reply()` needs.
    ready_.assign(out_.size(), last_ready_);
}

void Monitor::feed(std::span<const std::uint8_t> bytes, const TakeTime &take_time) {
    // Measured on the real clock, not in modeled time. Before the first restart `back_at_` is the
    // clock's epoch, so nothing is lost.
    if (std::chrono::steady_clock::now() < back_at_) {
        event("lost " + hex_bytes(bytes));
        return;
    }
    if (!timed_) {
        for (std::uint8_t b : bytes)
            feed_byte(b);
    } else {
        for (std::uint8_t b : bytes) {
            // Asked before the byte is fed, because that byte may end the block and with it the
            // phase that knows the answer.
            const bool block_end = receiving_block();
            if (take_time) last_taken_ = take_time(free_to_read());
            feed_byte(b);
            stamp_reply(last_taken_, block_end);
        }
    }
    flush_ignored();
}

// The monitor does one thing at a time: it reads the host's next byte once it has said
// all it had to (a block's CRC included), except while a running program prints without
// waiting for the host, where only a reset frame is watched for.
Nanos Monitor::free_to_read() const {
    if (pace_.reads_while_busy) return long_ago;
    if (mode_ == Mode::console && !runner_.wants_input()) return long_ago;
    return last_ready_;
}

bool Monitor::receiving_block() const {
    if (mode_ == Mode::data) return phase_ && phase_->receiving_block();
    return mode_ == Mode::console && runner_.receiving_block();
}

// What one host byte made the console say. Every reply ends in a block's CRC unless it
// is a single answer byte ('G', 'B', a refusal); a single byte after block data is the CRC.
void Monitor::stamp_reply(Nanos taken, bool block_end) {
    // The stamps already made tell where the new bytes begin; after a reset both queues were
    // emptied, so this is 0 and only the 'G' is new.
    const std::size_t first = ready_.size(); // a reset empties both queues
    const std::size_t count = out_.size() - first;
    // With the default pace, an idle console and a byte taken at 0, a three-byte reply is ready at
    // 51000, 52000 and 653000 ns: the answer delay comes before the first byte, the check time
    // before the CRC. A lone CRC after a received block is ready at 601000.
    for (std::size_t k = 0; k < count; ++k) {
        const bool crc = k + 1 == count && (count > 1 || block_end);
        Nanos at = last_ready_ + (crc && k > 0 ? pace_.check : 0);
        if (k == 0) at = std::max(at, taken + (crc ? pace_.check : pace_.answer) + pace_.delay);
        last_ready_ = at + pace_.byte;
        ready_.push_back(last_ready_);
    }
}

// A running program goes on by itself: what it says next comes right after what it said
// before, and after the host's last byte, which it may have waited for. (It is made only
// when the host reads, but that is the emulation's way, not the console's.)
void Monitor::stamp_produced() {
    while (ready_.size() < out_.size()) {
        last_ready_ = std::max(last_ready_, last_taken_) + pace_.byte;
        ready_.push_back(last_ready_);
    }
}

void Monitor::feed_byte(std::uint8_t byte) {
    switch (mode_) {
    case Mode::command:
        // A frame may arrive over several feeds; the fill count carries over between them.
        frame_[frame_fill_++] = byte;
        if (frame_fill_ == frame_size) {
            frame_fill_ = 0;
            on_frame(frame_);
        }
        return;
    case Mode::data:
        on_data_byte(byte);
        return;
    case Mode::console:
        if (!runner_.wants_input()) {
            watch_for_reset(byte);
            return;
        }
        // Once the program wants input, a half-matched reset frame can no longer complete, so its
        // bytes are logged as ignored before the runner gets this one.
        ignored_.insert(ignored_.end(), reset_match_.begin(), reset_match_.end());
        reset_match_.clear();
        flush_ignored();
        runner_.on_byte(byte, out_);
        return;
    }
}

void Monitor::on_frame(const Frame &frame) {
    if (!frame_crc_ok(frame)) {
        event("bad_frame " + hex_bytes(frame));
        out_.push_back('B');
        return;
    }
    // Counted from 1 and only after the CRC check, so a bad frame does not shift which frame the
    // scenario refuses.
    ++frames_;
    const FrameFields c = decode_frame(frame);
    const auto refusal = scenario_.refuse_frames.find(frames_);
    const bool refused = refusal != scenario_.refuse_frames.end();
    const bool take = !refused && acceptable(c);
    const std::uint8_t answer = refused ? refusal->second : take ? 'G' : 'B';
    event("frame " + byte_label(c.code) + " " + hex8(c.f1) + " " + hex8(c.f2) + " " +
          byte_label(answer));
    if (!take) {
        out_.push_back(answer);
        return;
    }
    // Stored only for an accepted frame, since the data phase's hooks and `finish_command()` go on
    // reading it.
    command_ = c;
    carry_out(c);
}

bool Monitor::acceptable(const FrameFields &c) const {
    switch (c.code) {
    case 'R':
    case 'U':
    case 'D':
        return true;
    case 'E':
        return c.f2 == exec_header_size;
    case 'F':
        // The product needs 64 bits: an `f2` of 0x02000000 times 128 is 2^32, which would wrap to
        // 0 in 32 bits and pass.
        return std::uint64_t{c.f2} * 128 <= flash_size;
    default:
        return false;
    }
}

void Monitor::carry_out(const FrameFields &c) {
    switch (c.code) {
    case 'R':
        // Must come before the 'G', because `restart()` empties the output queue.
        restart();
        out_.push_back('G');
        return;
    case 'U':
    case 'E':
        out_.push_back('G');
        exec_staging_.fill(0);
        begin_phase(DataPhase::Dir::to_console, c.f2);
        return;
    case 'D':
        out_.push_back('G');
        begin_phase(DataPhase::Dir::to_host, c.f2);
        return;
    case 'F': {
        out_.push_back('G');
        const std::size_t size = std::size_t{c.f2} * 128;
        for (std::size_t i = 0; i < size; ++i)
            state_.flash.bytes[i] = state_.read_ram(c.f1 + static_cast<std::uint32_t>(i));
        state_.flash.touch(0, size);
        event("flash " + hex8(c.f1) + " " + std::to_string(c.f2));
        save();
        return;
    }
    default:
        return;
    }
}

void Monitor::begin_phase(DataPhase::Dir dir, std::uint32_t total) {
    DataPhase::Hooks hooks;
    hooks.read = [this](std::uint32_t offset, std::span<std::uint8_t> dst) {
        const std::uint32_t at = command_.f1 + offset;
        for (std::size_t i = 0; i < dst.size(); ++i)
            dst[i] = state_.read(at + static_cast<std::uint32_t>(i), scenario_.vram_window);
    };
    // An 'E' block goes to the staging array, so a phase that breaks off leaves the previous exec
    // header in place; other data is written to the state as each block is committed.
    hooks.commit = [this](std::uint32_t offset, std::span<const std::uint8_t> src) {
        if (command_.code != 'E') {
            state_.write(command_.f1 + offset, src);
            return;
        }
        for (std::size_t i = 0; i < src.size() && offset + i < exec_header_size; ++i)
            exec_staging_[offset + i] = src[i];
    };
    using Damage = DataPhase::Damage;
    if (dir == DataPhase::Dir::to_host)
        hooks.damage = [this](unsigned, unsigned) {
            return scenario_.damage_to_host.hit(++blocks_to_host_) ? Damage::flip : Damage::none;
        };
    else
        hooks.damage = [this](unsigned, unsigned) {
            const std::uint64_t n = ++blocks_to_console_;
            // Where both lists name the same block, this one wins.
            if (scenario_.damage_to_console.hit(n)) return Damage::flip;
            return scenario_.damage_keeps_crc.hit(n) ? Damage::keep_crc : Damage::none;
        };
    phase_.emplace(dir, total, std::move(hooks));
    mode_ = Mode::data;
    phase_->start(out_);
    // A phase that is done straight after `start()` gets no host byte to end it, so it is finished
    // here.
    if (phase_->done()) finish_command();
}

void Monitor::on_data_byte(std::uint8_t byte) {
    const DataPhase::Result result = phase_->on_byte(byte, out_);
    if (result == DataPhase::Result::done) {
        finish_command();
    } else if (result == DataPhase::Result::bad_verdict) {
        const std::uint8_t one[1] = {byte};
        event("bad_verdict " + hex_bytes(one));
        // The command is dropped without `finish_command()`, so a broken 'E' starts no program,
        // while blocks already committed are still saved.
        phase_.reset();
        mode_ = Mode::command;
        save();
    }
}

void Monitor::finish_command() {
    // Destroys the phase, so this may run only after its `on_byte()` or `start()` has returned.
    phase_.reset();
    mode_ = Mode::command;
    if (command_.code == 'E') {
        state_.exec_header = exec_staging_;
        state_.has_exec_header = true;
        state_.exec_header_dirty = true;
        event("exec " + hex8(load_le32(&exec_staging_[8])));
        save();
        start_program();
        return;
    }
    save();
}

void Monitor::watch_for_reset(std::uint8_t byte) {
    reset_match_.push_back(byte);
    // Drop bytes from the front until what is left could still become a reset frame.
    while (!reset_match_.empty() &&
           !std::equal(reset_match_.begin(), reset_match_.end(), reset_frame().begin())) {
        // Dropping one byte at a time keeps a frame that starts inside a failed match: if the
        // frame begins A B, the input A A B loses only the first A.
        ignored_.push_back(reset_match_.front());
        reset_match_.erase(reset_match_.begin());
    }
    if (reset_match_.size() < frame_size) return;
    reset_match_.clear();
    flush_ignored();
    // Takes the usual path, so it counts as a frame and the scenario can refuse it, in which case
    // the program keeps running.
    on_frame(reset_frame());
}

void Monitor::flush_ignored() {
    if (ignored_.empty()) return;
    event("ignored " + hex_bytes(ignored_));
    ignored_.clear();
}

void Monitor::start_program() {
    mode_ = Mode::console;
    reset_match_.clear();
    runner_.start();
}

Taken Monitor::take(std::size_t max) {
    // Asking for 0 bytes does not advance the program.
    if (mode_ == Mode::console && max > 0) runner_.produce(out_, max);
    Taken taken;
    const std::size_t n = std::min(max, out_.size());
    if (timed_) {
        // Stamps what `produce()` just added, so that `ready_` holds at least the `n` entries
        // copied next.
        stamp_produced();
        taken.ready.assign(ready_.begin(), ready_.begin() + static_cast<long>(n));
        ready_.erase(ready_.begin(), ready_.begin() + static_cast<long>(n));
    }
    taken.bytes.assign(out_.begin(), out_.begin() + static_cast<long>(n));
    out_.erase(out_.begin(), out_.begin() + static_cast<long>(n));
    taken.more = !out_.empty() || (mode_ == Mode::console && runner_.can_produce());
    return taken;
}

void Monitor::discard_output() {
    out_.clear();
    ready_.clear();
}

// Memory, the frame count and the block counts survive; only the work in progress and the queued
// output go.
void Monitor::restart() {
    flush_ignored();
    runner_.stop();
    out_.clear();
    ready_.clear();
    frame_fill_ = 0;
    phase_.reset();
    reset_match_.clear();
    mode_ = Mode::command;
    event("restart");
    back_at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(scenario_.restart_ms);
    save();
}

void Monitor::save() {
    save_state(dir_, state_);
}

} // namespace vconsole
