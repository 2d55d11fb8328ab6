/*
 * Parses the console's wire log into calls in the order logged, then filters them. written_bytes()
 * and call_sizes() work on calls already parsed, while adapter_ops() and frames_sent() read and
 * parse wire.log themselves.
 */
#include "support/wire_log.h"

#include <sstream>

std::vector<wire_call> parse_wire_log(const std::string &text) {
    std::vector<wire_call> calls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        wire_call call;
        fields >> call.op;
        if (call.op == "write" || call.op == "read") {
            std::string hex;
            fields >> call.asked >> call.result >> hex;
            // When the line has no hex field, the text stays empty and so does bytes.
            call.bytes = bytes_from_hex(hex);
        } else if (call.op == "latency") {
            fields >> call.asked >> call.result;
        } else {
            // Other calls log just a result, so asked stays 0.
            fields >> call.result;
        }
        calls.push_back(call);
    }
    return calls;
}

std::vector<uint8_t> written_bytes(const std::vector<wire_call> &calls) {
    std::vector<uint8_t> all;
    for (const auto &call : calls)
        if (call.op == "write") all.insert(all.end(), call.bytes.begin(), call.bytes.end());
    return all;
}

// Sizes are those asked for, so a short read still counts in full.
std::vector<int> call_sizes(const std::vector<wire_call> &calls, const std::string &op) {
    std::vector<int> sizes;
    for (const auto &call : calls)
        if (call.op == op) sizes.push_back(call.asked);
    return sizes;
}

std::vector<std::string> adapter_ops(const console_dir &console) {
    std::vector<std::string> ops;
    for (const auto &call : parse_wire_log(console.read_text("wire.log")))
        if (call.op != "read" && call.op != "write") ops.push_back(call.op);
    return ops;
}

std::vector<std::string> frames_sent(const console_dir &console) {
    std::vector<std::string> frames;
    // A frame is recognised by its size alone, not by its content.
    for (const auto &call : parse_wire_log(console.read_text("wire.log")))
        if (call.op == "write" && call.asked == 10) frames.push_back(to_hex(call.bytes));
    return frames;
}
