#pragma once
#include <cstdint>

// Where things lie in the console's address space, as the host addresses them.

namespace ferrule {

// Main RAM: 2 MiB, the same bytes seen at three bases (the CPU's user, cached and
// uncached segments).
constexpr uint32_t CONSOLE_RAM_SIZE = 0x200000;
constexpr uint32_t RAM_BASES[] = {0x00000000, 0x80000000, 0xA0000000};

// Where programs load by convention: RAM past the first 64 KiB, which the BIOS keeps.
constexpr uint32_t DEFAULT_ADDRESS = 0x80010000;

// The GPU's frame memory: VRAM_WIDTH x VRAM_HEIGHT pixels of 16 bits.
constexpr int32_t VRAM_WIDTH = 1024;
constexpr int32_t VRAM_HEIGHT = 512;
constexpr uint32_t VRAM_PIXEL_BYTES = 2;
constexpr uint32_t VRAM_LINE_BYTES = VRAM_PIXEL_BYTES * VRAM_WIDTH;

// The monitor serves VRAM to downloads from this window: line y, column x lies at
// VRAM_BASE + VRAM_PIXEL_BYTES * (VRAM_WIDTH * y + x), whatever RAM holds there.
constexpr uint32_t VRAM_BASE = 0x80020000;
constexpr uint64_t VRAM_WINDOW_START = VRAM_BASE;
constexpr uint64_t VRAM_WINDOW_END = VRAM_BASE + uint64_t{VRAM_LINE_BYTES} * VRAM_HEIGHT;

// Addresses [start, end), 64-bit so that a range may end at 4 GiB.
struct address_span {
    uint64_t start = 0;
    uint64_t end = 0;
    bool empty() const { return start >= end; }
};

// What of `size` bytes from `address` lies in the VRAM window: downloads read VRAM
// there, not RAM. Empty when nothing does.
constexpr address_span vram_window_part(uint32_t address, uint32_t size) {
    const uint64_t start = address;
    const uint64_t end = start + size;
    return {start > VRAM_WINDOW_START ? start : VRAM_WINDOW_START,
            end < VRAM_WINDOW_END ? end : VRAM_WINDOW_END};
}

} // namespace ferrule
