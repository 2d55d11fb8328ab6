#pragma once
#include <algorithm>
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

// The GPU's texture attribute holds a CLUT's column in units of 16.
constexpr int32_t CLUT_X_STEP = 16;
// The monitor answers downloads from the window with VRAM, whatever RAM holds there:
// what was uploaded into it cannot be read back.
constexpr uint32_t VRAM_WINDOW_END = VRAM_BASE + VRAM_LINE_BYTES * VRAM_HEIGHT;

// Whether [address, address + size) lies wholly in one view of console RAM.
constexpr bool in_console_ram(uint32_t address, uint64_t size) {
    return std::ranges::any_of(RAM_BASES, [address, size](uint32_t base) {
        return address >= base && address - base < CONSOLE_RAM_SIZE &&
               size <= CONSOLE_RAM_SIZE - (address - base);
    });
}

// Whether [address, address + size) has a byte in the VRAM window, where a download
// reads VRAM rather than the RAM an upload writes.
constexpr bool touches_vram_window(uint32_t address, uint64_t size) {
    return size > 0 && address < VRAM_WINDOW_END && uint64_t{address} + size > VRAM_BASE;
}

} // namespace ferrule
