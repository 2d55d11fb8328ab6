#pragma once
#include "data_phase.h"
#include "line_log.h"
#include "program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vconsole {

// Plays the scripted program in console mode: text for the host, and PCDRV requests
// (0x10 + frame, the host's answer, a data phase, a 4-byte reply). It makes output
// only when the host reads, and waits whenever it expects host bytes.
// Each request lands in dir/pcdrv.log; what an 'R' received lands in dir/pcdrv.<n>.bin.
class ProgramRunner {
  public:
    ProgramRunner(const Program &program, std::string dir);

    void start(); // from the first step
    void stop();  // a request under way is logged as abandoned
    bool running() const { return state_ != State::stopped; }
    bool wants_input() const;
    // Whether it has more to send without hearing from the host first.
    bool can_produce() const;
    // Whether it is taking a block from the host, as DataPhase::receiving_block.
    bool receiving_block() const;

    // Runs steps until out holds `want` bytes, a pause, or a wait for the host.
    void produce(Bytes &out, std::size_t want);
    // A host byte, when wants_input().
    void on_byte(std::uint8_t byte, Bytes &out);

  private:
    enum class State { stopped, steps, answer, data, reply, short_pause, short_rest };

    void begin_request(const Request &request, Bytes &out);
    void on_answer(std::uint8_t byte, Bytes &out);
    void finish_request();

    const Program &program_;
    std::string dir_;
    LineLog log_;
    State state_ = State::stopped;
    std::size_t pc_ = 0;
    unsigned paused_ = 0; // empty reads the current pause step has had

    // The request under way.
    const Request *request_ = nullptr;
    unsigned request_no_ = 0; // over the life of the runner, so .bin files do not collide
    std::optional<std::uint8_t> answer_;
    std::vector<std::uint8_t> reply_;
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> short_rest_;
    std::optional<DataPhase> phase_;
    bool had_data_in_ = false;
    unsigned resends_ = 0;
};

} // namespace vconsole
