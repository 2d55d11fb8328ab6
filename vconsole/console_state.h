#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vconsole {

inline constexpr std::size_t ram_size = 2u << 20;
inline constexpr std::size_t vram_size = 1u << 20;
inline constexpr std::size_t flash_size = 512u << 10;
inline constexpr std::size_t exec_header_size = 60;
inline constexpr std::uint32_t vram_window_base = 0x80020000;

// A block of console memory and the part of it not yet written back to its file.
struct Region {
    std::vector<std::uint8_t> bytes;
    std::size_t dirty_lo = 0;
    std::size_t dirty_hi = 0; // empty when lo == hi
    bool file_whole = false;  // its file exists at full size, so writing the changes is enough

    void touch(std::size_t lo, std::size_t hi);
    bool dirty() const { return dirty_lo < dirty_hi; }
    void clean() { dirty_lo = dirty_hi = 0; }
};

// What the console remembers: RAM, VRAM, the flash image and the last exec header.
struct ConsoleState {
    Region ram;   // zeros when fresh
    Region vram;  // the test picture when fresh
    Region flash; // 0xFF when fresh
    std::array<std::uint8_t, exec_header_size> exec_header{};
    bool has_exec_header = false;
    bool exec_header_dirty = false;

    ConsoleState();

    // A byte as a 'D' command sees it: RAM and its mirrors, VRAM through the window,
    // 0 elsewhere.
    std::uint8_t read(std::uint32_t addr, bool vram_window) const;
    // Stores into RAM (and its mirrors); bytes falling outside RAM are dropped.
    void write(std::uint32_t addr, std::span<const std::uint8_t> bytes);
    // A byte of RAM proper, ignoring the VRAM window.
    std::uint8_t read_ram(std::uint32_t addr) const;
};

} // namespace vconsole
