#pragma once
#include "console_state.h"
#include "data_phase.h"
#include "frame.h"
#include "line_log.h"
#include "pace.h"
#include "program.h"
#include "program_runner.h"
#include "scenario.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vconsole {

struct Taken {
    std::vector<std::uint8_t> bytes;
    std::vector<Nanos> ready; // when the console has each byte ready; kept only when timed
    bool more = false;        // output still queued, or the program can make more without the host
};

// The console end of the link, with no notion of USB: a transport feeds it what the host
// wrote and takes what the console sends. In command mode it answers host frames
// (R U D E F) with their data phases; after 'E' (or at power-on, if the scenario says so)
// it runs the scripted program, listening only for a reset frame while the program does
// not expect host bytes. Events go to dir/events.log; state files live in dir.
class Monitor {
  public:
    Monitor(const Scenario &scenario, const Program &program, std::string dir);
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    // The first open of the adapter: loads the state files, maybe starts the program.
    void power_on();
    // From now on every output byte is stamped with the modeled time it is ready, at the
    // console's pace.
    void keep_time(const ConsolePace &pace);
    // `take_time`, when timed: the modeled time the console takes each byte.
    void feed(std::span<const std::uint8_t> bytes, const TakeTime &take_time = {});
    Taken take(std::size_t max);
    void discard_output();
    // Back to the monitor: pending output and half-done work dropped, program stopped.
    void restart();
    // Writes back whatever state changed.
    void save();

    const ConsoleState &state() const { return state_; }

  private:
    enum class Mode { command, data, console };

    void feed_byte(std::uint8_t byte);
    void on_frame(const Frame &frame);
    bool acceptable(const FrameFields &c) const;
    void carry_out(const FrameFields &c);
    void begin_phase(DataPhase::Dir dir, std::uint32_t total);
    void on_data_byte(std::uint8_t byte);
    void finish_command();
    void watch_for_reset(std::uint8_t byte);
    void flush_ignored();
    void start_program();
    bool receiving_block() const;
    Nanos free_to_read() const;
    void stamp_reply(Nanos taken, bool block_end);
    void stamp_produced();
    void event(const std::string &line) { events_.write(line); }

    const Scenario &scenario_;
    std::string dir_;
    ConsoleState state_;
    LineLog events_;
    ProgramRunner runner_;
    Bytes out_;
    // Timed only: when each byte of out_ is ready, when the last output byte was, and
    // when the console took the host's last byte.
    bool timed_ = false;
    ConsolePace pace_;
    std::deque<Nanos> ready_;
    Nanos last_ready_ = long_ago;
    Nanos last_taken_ = long_ago;
    Mode mode_ = Mode::command;
    Frame frame_{};
    std::size_t frame_fill_ = 0;
    FrameFields command_{};
    std::optional<DataPhase> phase_;
    std::array<std::uint8_t, exec_header_size> exec_staging_{};
    std::vector<std::uint8_t> reset_match_; // console mode: a reset frame in the making
    std::vector<std::uint8_t> ignored_;     // host bytes nobody expected, logged per feed
    std::uint64_t frames_ = 0;              // well-formed frames, for refuse_frame
    std::uint64_t blocks_to_host_ = 0;      // for damage_to_host
    std::uint64_t blocks_to_console_ = 0;   // for damage_to_console and damage_keeps_crc
    bool powered_ = false;
    // restart_ms: the monitor is not back from a reset before this, and what reaches it
    // until then is lost, as on a console still starting up.
    std::chrono::steady_clock::time_point back_at_{};
};

} // namespace vconsole
