// The full-screen VRAM capture's costs after the link (whose 512 line downloads are in
// transfer_bench.cpp): converting 15-bit pixels to RGB, and encoding the PNG.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <lodepng.h>
#include <vector>

#include "adapter_calls.h"
#include "common/memory_map.h"
#include "link/send_command.h"
#include "vram/pixel_convert.h"

using namespace ferrule;

namespace {

constexpr size_t PIXELS = size_t{VRAM_WIDTH} * VRAM_HEIGHT;

void store(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    std::copy(block, block + length, static_cast<uint8_t *>(context) + offset);
}

// The virtual console's own test picture, as a capture would bring it home.
std::vector<uint8_t> captured_screen() {
    std::vector<uint8_t> raw(2 * PIXELS);
    link_context &link = open_virtual_console();
    quiet_reports quiet;
    for (uint32_t line = 0; line < 512; ++line)
        download_blocks(link, VRAM_BASE + line * VRAM_LINE_BYTES, VRAM_LINE_BYTES, store,
                        raw.data() + line * VRAM_LINE_BYTES);
    close_virtual_console();
    return raw;
}

void BM_VramPixelConversion(benchmark::State &state) {
    const auto raw = captured_screen();
    std::vector<uint8_t> rgb(3 * PIXELS);
    for (auto _ : state) {
        pixels_to_rgb(raw.data(), rgb.data(), PIXELS);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * PIXELS));
}
BENCHMARK(BM_VramPixelConversion)->Unit(benchmark::kMillisecond);

void BM_VramPngEncode(benchmark::State &state) {
    const auto raw = captured_screen();
    std::vector<uint8_t> rgb(3 * PIXELS);
    pixels_to_rgb(raw.data(), rgb.data(), PIXELS);
    for (auto _ : state) {
        unsigned char *png = nullptr;
        size_t size = 0;
        lodepng_encode24(&png, &size, rgb.data(), VRAM_WIDTH, VRAM_HEIGHT);
        state.counters["png_bytes"] = static_cast<double>(size);
        free(png);
    }
}
BENCHMARK(BM_VramPngEncode)->Unit(benchmark::kMillisecond);

} // namespace
