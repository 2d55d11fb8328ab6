#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vconsole {

// One PCDRV request the scripted program makes.
struct Request {
    std::uint8_t code = 0;
    std::uint32_t p1 = 0;
    std::uint32_t p2 = 0;
    std::vector<std::uint8_t> data;      // for C/O/W; the pattern fills what it leaves short
    bool bad_crc = false;                // the frame goes out with a wrong CRC byte
    std::optional<unsigned> short_frame; // only this many frame bytes before a pause
    std::optional<unsigned> split_frame; // this many frame bytes, a pause, the rest; then as usual
    unsigned damage_block = 0;           // this data block (1-based) is damaged on its first try
    bool nodata = false;                 // an 'R' the host answers without a data phase
    std::optional<std::uint32_t> stall;  // the data phase stops after this many bytes
};

// Byte i of a request's data where its `data` lines leave it short.
inline std::uint8_t data_pattern_byte(std::uint32_t i) {
    return static_cast<std::uint8_t>(i * 7u + 3u);
}

struct Step {
    enum class Kind { bytes, pause, request, end };
    Kind kind = Kind::bytes;
    std::vector<std::uint8_t> bytes; // Kind::bytes
    Request request;                 // Kind::request
    unsigned pauses = 1;             // Kind::pause: host reads that come back empty
};

struct Program {
    std::vector<Step> steps;
};

// Parses a program script; lines it cannot use add a warning and are skipped.
Program parse_program(std::string_view text, std::vector<std::string> &warnings);

// Reads and parses path (nothing when empty), warning on stderr.
Program load_program(const std::string &path);

} // namespace vconsole
