#pragma once
#include <cstdint>
#include <limits>

namespace vconsole {

// Modeled hardware time, in nanoseconds since the adapter was plugged in.
using Nanos = std::int64_t;

// Long before anything happened, yet safe to add a latency or a delay to.
inline constexpr Nanos long_ago = std::numeric_limits<Nanos>::min() / 4;

// How fast the console itself works on hardware, for a transport that keeps modeled
// time. Its output bytes become ready one `byte` apart; the first byte it says in reply
// to a host byte comes `answer` after it took that byte, a block's CRC byte `check` after
// the block's last byte, and `delay` (a slow console) adds to both.
struct ConsolePace {
    Nanos byte = 1000;
    Nanos answer = 50000;
    Nanos check = 600000;
    Nanos delay = 0;
};

} // namespace vconsole
