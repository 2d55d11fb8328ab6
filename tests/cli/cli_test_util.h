#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ferrule_run.h"
#include "support/wire_log.h"

inline const std::string &usage_text() {
    static const std::string text =
        "\nUsage: ferrule parameters...\n"
        "\t-u Upload file to specified address\n"
        "\t-d Download file from specified address and size\n"
        "\t-v Download VRAM image from following parameters: x y w h\n"
        "\t-e Execute psexe file (use -r if a program is already running)\n"
        "\t-r Reset the PS1 (will be done first if combined with actions above)\n"
        "\t-f file.bin\n"
        "\t-a 0xAddress (hexadecimal address for download/upload)\n"
        "\t-s size (size of download in decimal)\n"
        "\t-c Switch to TTY console mode after executing command.\n"
        "\t-p path (indicate path to PCDRV file server, require -c)\n"
        "\nData are secured using CRC8.\n";
    return text;
}

// The two ways the binary reaches the virtual console: the preloaded stand-in,
// and the real libftdi1 against the emulated FT232R (run_options::through_usb).
struct transport {
    const char *name;
    bool usb;
};
constexpr transport TRANSPORTS[] = {{"stand-in", false}, {"usb", true}};

// The adapter-level calls (open, close, flush, ...) in order, without the byte traffic.
inline std::vector<std::string> adapter_ops(const console_dir &console) {
    std::vector<std::string> ops;
    for (const auto &call : parse_wire_log(console.read_text("wire.log")))
        if (call.op != "read" && call.op != "write") ops.push_back(call.op);
    return ops;
}

// The frames the host sent, as hex, in order (10-byte writes).
inline std::vector<std::string> frames_sent(const console_dir &console) {
    std::vector<std::string> frames;
    for (const auto &call : parse_wire_log(console.read_text("wire.log")))
        if (call.op == "write" && call.asked == 10) frames.push_back(to_hex(call.bytes));
    return frames;
}

// Deterministic test data.
inline std::vector<uint8_t> test_pattern(size_t size, unsigned seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

inline void put_le32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A PS-EXE: the signature, the load address and the header's body size, the rest of the
// header and the body patterned.
inline std::vector<uint8_t> make_psexe(uint32_t load_address, size_t body_size,
                                       uint32_t text_size) {
    auto exe = test_pattern(2048 + body_size, 5);
    const std::string signature = "PS-X EXE";
    std::copy(signature.begin(), signature.end(), exe.begin());
    put_le32(exe, 24, load_address);
    put_le32(exe, 28, text_size);
    return exe;
}

inline std::vector<uint8_t> slice(const std::vector<uint8_t> &bytes, size_t offset, size_t size) {
    if (bytes.size() < offset + size) return {};
    return {bytes.begin() + static_cast<long>(offset),
            bytes.begin() + static_cast<long>(offset + size)};
}

// A scratch directory on the host for input and output files.
struct host_dir {
    std::string path = make_temp_dir();
    ~host_dir() { remove_tree(path); }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// "NNN bytes remaining...\r" for each block of a payload that goes through undamaged.
inline std::string progress_lines(uint32_t size) {
    std::string lines;
    for (uint32_t remaining = size; remaining > 0;
         remaining = remaining > 2048 ? remaining - 2048 : 0)
        lines += std::to_string(remaining) + " bytes remaining...\r";
    return lines;
}
