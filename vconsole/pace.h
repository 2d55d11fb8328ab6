#pragma once
#include <cstdint>
#include <functional>
#include <limits>

namespace vconsole {

// Modeled hardware time, in nanoseconds since the adapter was plugged in.
using Nanos = std::int64_t;

// Long before anything happened, yet safe to add a latency or a delay to.
inline constexpr Nanos long_ago = std::numeric_limits<Nanos>::min() / 4;

// How fast the console itself works on hardware, for a transport that keeps modeled
// time. Its output bytes become ready one `byte` apart; the first byte it says in reply
// to a host byte comes `answer` after it took that byte, a block's CRC byte `check` after
// the block's last byte, and `delay` (a slow console) adds to both. It reads nothing
// while it still has something of its own to say (a CRC being computed, a block being
// sent), unless `reads_while_busy`.
struct ConsolePace {
    Nanos byte = 1000;
    Nanos answer = 50000;
    Nanos check = 600000;
    Nanos delay = 0;
    bool reads_while_busy = false;
};

// When the console takes the next host byte, given that it reads nothing before `free`:
// the transport's flow toward the console decides the rest.
using TakeTime = std::function<Nanos(Nanos free)>;

} // namespace vconsole
