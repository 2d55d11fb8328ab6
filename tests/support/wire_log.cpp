#include "support/wire_log.h"

#include <sstream>

std::vector<uint8_t> hex_bytes(const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string to_hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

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
            call.bytes = hex_bytes(hex);
        } else {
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

std::vector<int> call_sizes(const std::vector<wire_call> &calls, const std::string &op) {
    std::vector<int> sizes;
    for (const auto &call : calls)
        if (call.op == op) sizes.push_back(call.asked);
    return sizes;
}
