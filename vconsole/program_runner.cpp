/*
 * Runs a scripted program as a state machine that two calls push along: produce() when the host
 * reads, on_byte() when the host writes. pc_ walks the steps in order; a request step leaves
 * State::steps for the answer, data and reply states until finish_request() logs it, moves pc_ on
 * and returns to State::steps. request_ and the read hook point into program_, which is held by
 * reference, so the Program must outlive the runner and keep its steps in place while a request is
 * open.
 */
#include "program_runner.h"

#include "frame.h"

#include <cstdio>

namespace vconsole {

namespace {

constexpr std::uint8_t pcdrv_escape = 0x10;

bool sends_data(std::uint8_t code) {
    return code == 'C' || code == 'O' || code == 'W';
}

std::string answer_label(const std::optional<std::uint8_t> &answer) {
    if (!answer) return "none";
    if (*answer == 'G' || *answer == 'B') return std::string(1, static_cast<char>(*answer));
    const std::uint8_t one[1] = {*answer};
    return "0x" + hex_bytes(one);
}

} // namespace

// log_ is built from dir_, not from the moved-from parameter, which works because dir_ is declared
// before log_ in the class.
ProgramRunner::ProgramRunner(const Program &program, std::string dir)
    : program_(program), dir_(std::move(dir)), log_(dir_.empty() ? "" : dir_ + "/pcdrv.log") {}

void ProgramRunner::start() {
    stop();
    pc_ = 0;
    paused_ = 0;
    state_ = State::steps;
}

void ProgramRunner::stop() {
    // finish_request() sets State::steps, so State::stopped has to be assigned after it.
    if (request_ != nullptr) finish_request();
    state_ = State::stopped;
}

bool ProgramRunner::wants_input() const {
    return state_ == State::answer || state_ == State::data || state_ == State::reply;
}

bool ProgramRunner::can_produce() const {
    if (state_ == State::short_pause || state_ == State::short_rest) return true;
    return state_ == State::steps && pc_ < program_.steps.size() &&
           program_.steps[pc_].kind != Step::Kind::end;
}

bool ProgramRunner::receiving_block() const {
    return state_ == State::data && phase_ && phase_->receiving_block();
}

void ProgramRunner::produce(Bytes &out, std::size_t want) {
    // want is a threshold, not a cap: a bytes step goes in whole, so 60 bytes held plus a 10-byte
    // step give 70 for a want of 62.
    while (out.size() < want) {
        if (state_ == State::short_pause) {
            // Like a pause: only a read that would find nothing uses it up.
            if (out.empty()) state_ = State::short_rest;
            return;
        }
        if (state_ == State::short_rest) {
            out.insert(out.end(), short_rest_.begin(), short_rest_.end());
            if (request_->split_frame) {
                // Only the frame was split: the request waits for the host's answer.
                state_ = State::answer;
                return;
            }
            // A short frame waits for no answer: once its rest is out the request is over and logs
            // answer=none.
            finish_request();
            continue;
        }
        if (state_ != State::steps || pc_ >= program_.steps.size()) return;
        const Step &step = program_.steps[pc_];
        switch (step.kind) {
        case Step::Kind::bytes:
            out.insert(out.end(), step.bytes.begin(), step.bytes.end());
            ++pc_;
            break;
        case Step::Kind::pause:
            // Text already gathered goes out first and does not count; with pauses = 2, two calls
            // with an empty out return nothing and the second moves on.
            if (out.empty() && ++paused_ == step.pauses) {
                paused_ = 0;
                ++pc_;
            }
            return;
        case Step::Kind::request:
            begin_request(step.request, out);
            break;
        case Step::Kind::end:
            return;
        }
    }
}

void ProgramRunner::begin_request(const Request &request, Bytes &out) {
    request_ = &request;
    ++request_no_;
    answer_.reset();
    reply_.clear();
    received_.clear();
    phase_.reset();
    had_data_in_ = false;
    resends_ = 0;

    Frame frame = encode_frame(request.code, request.p1, request.p2);
    // Flipping all eight bits guarantees that the byte differs from the right one.
    if (request.bad_crc) frame[9] ^= 0xFF;
    out.push_back(pcdrv_escape);
    if (request.short_frame || request.split_frame) {
        // n leaves out the escape, so 4 sends five bytes in all; it must not exceed the frame's
        // length, since both copies use it as an offset.
        const std::size_t n = request.short_frame ? *request.short_frame : *request.split_frame;
        out.insert(out.end(), frame.begin(), frame.begin() + static_cast<long>(n));
        short_rest_.assign(frame.begin() + static_cast<long>(n), frame.end());
        state_ = State::short_pause;
        return;
    }
    out.insert(out.end(), frame.begin(), frame.end());
    state_ = State::answer;
}

void ProgramRunner::on_byte(std::uint8_t byte, Bytes &out) {
    switch (state_) {
    case State::answer:
        on_answer(byte, out);
        return;
    case State::data: {
        const DataPhase::Result result = phase_->on_byte(byte, out);
        // Copied after each byte because the log line reads resends_, so a request stopped in
        // mid-phase still reports its count.
        resends_ = phase_->resends();
        if (result == DataPhase::Result::done) state_ = State::reply;
        // A stalled program gives the request up and goes on with its next step.
        if (result == DataPhase::Result::bad_verdict || result == DataPhase::Result::stalled)
            finish_request();
        return;
    }
    case State::reply:
        reply_.push_back(byte);
        if (reply_.size() == 4) finish_request();
        return;
    default:
        return;
    }
}

void ProgramRunner::on_answer(std::uint8_t byte, Bytes &out) {
    answer_ = byte;
    if (byte != 'G') {
        finish_request();
        return;
    }
    const Request &r = *request_;
    DataPhase::Hooks hooks;
    const unsigned damage_block = r.damage_block;
    hooks.damage = [damage_block](unsigned block, unsigned attempt) {
        // Only the first try is damaged, so a resend of the block goes out intact.
        return block == damage_block && attempt == 0 ? DataPhase::Damage::flip
                                                     : DataPhase::Damage::none;
    };
    if (sends_data(r.code)) {
        hooks.read = [&r](std::uint32_t offset, std::span<std::uint8_t> dst) {
            for (std::size_t i = 0; i < dst.size(); ++i) {
                const std::uint32_t at = offset + static_cast<std::uint32_t>(i);
                // at counts from the start of the request's data, not of the block: with two bytes
                // in data, byte 2 is 2 * 7 + 3 = 17.
                dst[i] = at < r.data.size() ? r.data[at] : data_pattern_byte(at);
            }
        };
        phase_.emplace(DataPhase::Dir::to_host, r.p2, std::move(hooks));
    } else if (r.code == 'R' && !r.nodata) {
        had_data_in_ = true;
        hooks.commit = [this](std::uint32_t, std::span<const std::uint8_t> src) {
            received_.insert(received_.end(), src.begin(), src.end());
        };
        phase_.emplace(DataPhase::Dir::to_console, r.p2, std::move(hooks));
    }
    // The stall limit goes in before start(), which may already reach it.
    if (phase_ && r.stall) phase_->stall_at(*r.stall);
    if (phase_) phase_->start(out);
    if (phase_ && phase_->stalled()) {
        finish_request();
        return;
    }
    state_ = phase_ && !phase_->done() ? State::data : State::reply;
}

void ProgramRunner::finish_request() {
    const std::string reply = reply_.size() == 4 ? hex_bytes(reply_) : "none";
    log_.write("req " + std::to_string(request_no_) + " " + byte_label(request_->code) +
               " answer=" + answer_label(answer_) + " reply=" + reply + " received=" +
               std::to_string(received_.size()) + " resends=" + std::to_string(resends_));
    // An 'R' that got as far as its data phase leaves a file even when no byte arrived.
    if (had_data_in_ && !dir_.empty()) {
        const std::string path = dir_ + "/pcdrv." + std::to_string(request_no_) + ".bin";
        if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
            if (!received_.empty()) std::fwrite(received_.data(), 1, received_.size(), f);
            std::fclose(f);
        }
    }
    request_ = nullptr;
    phase_.reset();
    ++pc_;
    state_ = State::steps;
}

} // namespace vconsole
