#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vconsole {

// Which occurrences (1-based) of some event a scenario picks.
struct CountSet {
    bool every = false;
    std::set<std::uint64_t> which;
    bool hit(std::uint64_t n) const { return every || which.count(n) != 0; }
};

// The hardware as the emulated adapter's modeled clock sees it (VCONSOLE_TIMING=hardware);
// vconsole/usb/README.md gives the grounds for each default.
struct HardwareModel {
    unsigned console_rate = 1000000;   // console_rate N: bytes a second the console moves
    unsigned console_answer_us = 50;   // console_answer_us N: from a host byte to the answer
    unsigned console_check_us = 600;   // console_check_us N: from a block's end to its CRC
    unsigned fifo_to_console = 128;    // fifo_to_console N: the chip's buffer toward the console
    unsigned fifo_to_host = 128;       // fifo_to_host N: the chip's buffer toward the host
    unsigned packets_per_frame = 19;   // packets_per_frame N: 64-byte packets in a 1 ms frame
    unsigned host_turnaround_us = 125; // host_turnaround_us N: from a transfer's end to the next
    // console_reads_while_busy on|off: the console takes host bytes while it still works on
    // what it has to say (a block's CRC), which a monitor that reads, checks, answers and
    // only then reads again does not do.
    bool console_reads_while_busy = false;
};

inline constexpr const char *default_serial = "VC000001";
// A USB string descriptor holds at most 126 UTF-16 characters.
inline constexpr std::size_t longest_serial = 126;
// How many adapters a scenario may plug in.
inline constexpr std::size_t most_adapters = 8;

// What `$VCONSOLE_DIR/scenario` asks of the virtual console. Counts N are 1-based over
// the life of the process (or since vconsole_standin_reset; an InProcessAdapter's over its
// own life). Open calls count when the ids are 0403:6001; close, flush, read and write
// calls count when made on the open device.
struct Scenario {
    bool adapter_absent = false;                         // adapter absent|present
    std::map<std::uint64_t, int> open_fails;             // open_fails N [code]   (default -3)
    CountSet close_fails;                                // close_fails N
    CountSet write_fails;                                // write_fails N
    std::map<std::uint64_t, int> read_fails;             // read_fails N [code]   (default -1)
    CountSet latency_fails;                              // latency_fails N
    std::map<std::uint64_t, std::uint8_t> refuse_frames; // refuse_frame N [byte] (default 'B')
    CountSet damage_to_host;                             // damage_to_host N|every
    CountSet damage_to_console;                          // damage_to_console N|every
    CountSet damage_keeps_crc;                           // damage_keeps_crc N|every
    std::optional<std::uint64_t> silent_after;           // silent_after N
    unsigned latency_ms = 16;                            // latency_ms N
    unsigned answer_delay_ms = 0;                        // answer_delay_ms N
    unsigned restart_ms = 0;                             // restart_ms N
    bool eager_packets = false;                          // packets eager|timer
    HardwareModel model;                                 // console_rate N and the like
    bool vram_window = true;                             // vram_window on|off
    std::string program_path;                            // program FILE (made absolute to the dir)
    bool program_starts_at_open = false;                 // program_starts exec|open
    bool wire_log = false;                               // wire_log on|off
    // adapters SERIAL...: the 0403:6001 adapters plugged in, by serial number ("" for
    // none); console_behind SERIAL: the one the console is at (default: the first).
    std::vector<std::string> adapters{default_serial};
    std::string console_behind;
};

inline constexpr int default_open_failure = -3;

inline constexpr int default_read_failure = -1; // LIBUSB_ERROR_IO

// Parses scenario text; every line it cannot use adds a warning and is ignored.
Scenario parse_scenario(std::string_view text, const std::string &dir,
                        std::vector<std::string> &warnings);

// Reads dir/scenario if there is one (an empty dir means the defaults), warning on stderr.
Scenario load_scenario(const std::string &dir);

} // namespace vconsole
