#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/console_dir.h"
#include "support/hex.h"

// One adapter call as the virtual console logged it.
struct wire_call {
    std::string op;             // new, open, flush, latency, write, read, close, free
    int asked = 0;              // bytes asked for (write, read), milliseconds set (latency)
    int result = 0;             // what the call returned
    std::vector<uint8_t> bytes; // bytes moved
};

std::vector<wire_call> parse_wire_log(const std::string &text);

// All bytes the host wrote, in order.
std::vector<uint8_t> written_bytes(const std::vector<wire_call> &calls);
// Sizes of the writes (or reads) in order.
std::vector<int> call_sizes(const std::vector<wire_call> &calls, const std::string &op);

// From the console's wire.log: the adapter-level calls (open, close, flush, ...) in
// order, without the byte traffic.
std::vector<std::string> adapter_ops(const console_dir &console);
// From the console's wire.log: the frames the host sent, as hex, in order (10-byte writes).
std::vector<std::string> frames_sent(const console_dir &console);

// Expected call sizes, written as runs: join({{10}, repeat(128, 16), {1}}).
inline std::vector<int> repeat(int value, int times) {
    return std::vector<int>(static_cast<size_t>(times), value);
}

inline std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
