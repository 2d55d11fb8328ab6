#pragma once
// The transfer sessions the soak runs, one row each: what ferrule is asked, with which
// files, and what a run that does what was asked leaves behind.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "soak/fault_schedule.h"
#include "soak/outcome_checks.h"
#include "soak/random_source.h"
#include "support/console_dir.h"

// Bytes for console memory at a console address (any segment: they mirror RAM).
struct ram_delivery {
    uint32_t address;
    bytes data;
};

// The image at `address` burnt into the cartridge's flash, `pages` of 128 bytes.
struct flash_burn {
    uint32_t address;
    uint32_t pages;
};

struct vram_rect {
    int x, y, w, h;
};

struct command_plan {
    std::vector<std::string> args;
    bool reset = false;
    std::optional<ram_delivery> upload; // -u's file, -e's body, -w's image
    std::optional<bytes> exec_header;   // -e: the 60 header bytes handed over after the body
    std::optional<flash_burn> flash;    // -w
    std::string output;                 // the host file the run writes, if any
    std::optional<bytes> download;      // -d: what the output file must hold
    std::optional<vram_rect> rect;      // -v: what the output image must show
    bytes vram;                         // -v: the console's VRAM
    traffic extent;
};

// Where a session's files go: the host directory ferrule works in, and the console's.
struct session_files {
    const std::string &host;
    const console_dir &console;
    std::string file(const std::string &name) const { return host + "/" + name; }
};

struct session_recipe {
    const char *name;
    // Writes the session's input files and says what the run is and must do; `ram` is
    // the console's RAM before it.
    command_plan (*plan)(random_source &rng, const session_files &files, const bytes &ram);
    // The run reads back what it sent (--verify): wrong bytes in console memory must
    // fail it with the first differing address, never end in status 0.
    bool verify;
};

const std::vector<session_recipe> &session_recipes();

constexpr size_t RAM_SIZE = 2u << 20;
constexpr size_t VRAM_SIZE = 1u << 20;
constexpr size_t FLASH_SIZE = 512u << 10;
constexpr size_t EXEC_HEADER_SIZE = 60;
