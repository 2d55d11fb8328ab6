/*
 * Holds the console's memory and answers reads and writes by console address. A fresh state has
 * its three regions filled by the constructor; write then changes RAM byte by byte and widens the
 * region's dirty range through touch. Reads and writes share ram_offset, so all mirrors of an
 * address reach the same byte.
 */
#include "console_state.h"

#include "vconsole/test_picture.h"

#include <algorithm>

namespace vconsole {

namespace {

// KUSEG, KSEG0 and KSEG1 (and every other 512 MiB segment) all see the same 2 MiB.
bool ram_offset(std::uint32_t addr, std::size_t &offset) {
    // Dropping the top three bits folds the segments together: 0x80010000 and 0xA0010000 both give
    // offset 0x10000.
    offset = addr & 0x1FFFFFFFu;
    return offset < ram_size;
}

} // namespace

// Keeps a single range that covers all changes: 10-20 and then 100-110 gives 10-110, untouched
// bytes included.
void Region::touch(std::size_t lo, std::size_t hi) {
    if (lo >= hi) return;
    // A clean region has both ends at 0, and taking the minimum with that would stretch the range
    // back to the start.
    if (!dirty()) {
        dirty_lo = lo;
        dirty_hi = hi;
        return;
    }
    dirty_lo = std::min(dirty_lo, lo);
    dirty_hi = std::max(dirty_hi, hi);
}

ConsoleState::ConsoleState() {
    ram.bytes.assign(ram_size, 0);
    flash.bytes.assign(flash_size, 0xFF);
    vram.bytes.resize(vram_size);
    for (unsigned y = 0; y < VCONSOLE_VRAM_HEIGHT; ++y)
        for (unsigned x = 0; x < VCONSOLE_VRAM_WIDTH; ++x) {
            const std::uint16_t pixel = vconsole_test_picture_pixel(x, y);
            const std::size_t at = 2u * (std::size_t{y} * VCONSOLE_VRAM_WIDTH + x);
            vram.bytes[at] = static_cast<std::uint8_t>(pixel);
            vram.bytes[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
        }
}

std::uint8_t ConsoleState::read(std::uint32_t addr, bool vram_window) const {
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller
    // addresses. Only this one segment has the window; mirrors of it read RAM.
    if (vram_window && addr >= vram_window_base && addr - vram_window_base < vram_size)
        return vram.bytes[addr - vram_window_base];
    return read_ram(addr);
}

std::uint8_t ConsoleState::read_ram(std::uint32_t addr) const {
    std::size_t offset = 0;
    return ram_offset(addr, offset) ? ram.bytes[offset] : 0;
}

void ConsoleState::write(std::uint32_t addr, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t offset = 0;
        if (!ram_offset(addr + static_cast<std::uint32_t>(i), offset)) continue;
        ram.bytes[offset] = bytes[i];
        ram.touch(offset, offset + 1);
    }
}

} // namespace vconsole
