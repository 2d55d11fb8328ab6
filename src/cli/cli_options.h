#pragma once
#include <cstdint>

constexpr int MODE_NONE = 0;
constexpr int MODE_UPLOAD = 1;
constexpr int MODE_DOWNLOAD = 2;
constexpr int MODE_EXECUTE = 3;
constexpr int MODE_FLASH = 4;
constexpr int MODE_VRAM = 5;

constexpr uint32_t DEFAULT_ADDRESS = 0x80010000;

// VRAM is 1024 x 512 pixels.
constexpr int VRAM_WIDTH = 1024;
constexpr int VRAM_HEIGHT = 512;

struct cli_options {
    int mode = MODE_NONE;
    const char *mode_option =
        nullptr; // the option that chose the mode, for the warning when another replaces it
    bool reset = false;
    bool console = false;
    const char *file_path = nullptr;
    const char *pcdrv_path = nullptr;
    const char *exe_output = nullptr; // --exe: where to write the PS-EXE -e would run
    uint32_t address = DEFAULT_ADDRESS;
    int32_t size = 0; // from -s; replaced by the input file's length once it is loaded
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t timeout_ms = 5000; // how long the link may stay silent in an exchange
    int32_t latency_ms = 0;    // the adapter's latency timer to set after each open; 0: leave it
};

// The file the mode reads whole before anything is sent.
bool mode_loads_file(int mode);
// Whether the mode reads or writes `file_path` at all.
bool mode_uses_file(int mode);

// "--help" or "--version" anywhere on the line, as an option rather than as an
// option's value; the first one wins.
enum info_request { INFO_NONE, INFO_HELP, INFO_VERSION };
info_request find_info_request(int argc, char **argv);

// Reads every option into `options`, until the end of the line or the first
// refusal. Returns false when the line is refused; the refusal has been printed
// (a plain word prints nothing).
bool parse_options(int argc, char **argv, cli_options &options);
