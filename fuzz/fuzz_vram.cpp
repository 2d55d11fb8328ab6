// The VRAM capture behind "-v": a rectangle the input chooses, its lines
// downloaded from a console that answers as the input says (scripted_console.h:
// damaged blocks and resends, pauses, silence, failed reads and writes), then
// converted and saved as a PNG in a directory in memory.
//
// The console sees one download per line, from the address of the line's first
// pixel; the capture succeeds exactly when every line could come through, and
// then the PNG, decoded again, holds each pixel the console sent widened from 5
// to 8 bits per channel as worked out here. A failed capture leaves no file, and
// neither leaves a temporary file behind. What is printed is what the lines call for.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <lodepng.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/memory_map.h"
#include "link/protocol.h"
#include "ops/operation.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

std::string directory;
std::string png_path;

constexpr uint32_t VRAM_COLUMNS = VRAM_WIDTH;
constexpr uint32_t VRAM_LINES = VRAM_HEIGHT;
// Widest and tallest rectangle tried: enough for every path, small enough to be quick.
constexpr uint32_t WIDEST = 96;
constexpr uint32_t TALLEST = 12;

// A 5-bit channel takes the top of the byte and repeats its own top bits below:
// 0 stays 0, 31 becomes 255.
uint8_t widen(uint32_t channel) {
    return static_cast<uint8_t>(channel * 8 + channel / 4);
}

// What remains in the directory besides the image.
int other_entries() {
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr) finding("the output directory is gone");
    int count = 0;
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "shot.png") ++count;
    }
    closedir(listing);
    return count;
}

} // namespace

// The product encodes through lodepng_encode24; this definition takes its place in
// the target. LodePNG's compressor sets up a 256 KiB hash table for every image, and
// under ASan each allocation that large is a fresh mapping whose first touch costs
// about a millisecond here, which alone held the target to 1,000 inputs a second.
// So the target asks the same encoder to store the image data in uncompressed
// blocks: the colour type it chooses, the filters and the chunks are the library's
// own, and the image is decoded and checked pixel by pixel below as before.
unsigned lodepng_encode24(unsigned char **out, size_t *outsize, const unsigned char *image,
                          unsigned w, unsigned h) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = LCT_RGB;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_RGB;
    state.info_png.color.bitdepth = 8;
    state.encoder.zlibsettings.btype = 0;
    const unsigned error = lodepng_encode(out, outsize, image, w, h, &state);
    lodepng_state_cleanup(&state);
    return error;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    directory = std::string(base) + "/ferrule-fuzz-vram-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) finding("mkdtemp", strerror(errno));
    png_path = directory + "/shot.png";
    atexit([] {
        unlink(png_path.c_str());
        rmdir(directory.c_str());
    });
    capture_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    choices input(data, size);
    const uint32_t x = input.number(2) % VRAM_COLUMNS;
    const uint32_t y = input.number(2) % VRAM_LINES;
    const uint32_t w = 1 + input.number(2) % std::min(VRAM_COLUMNS - x, WIDEST);
    const uint32_t h = 1 + input.byte() % std::min(VRAM_LINES - y, TALLEST);

    scripted_console console;
    adapter_double port{console};
    link_context link{port};
    link.latency_ms = LATENCY_MS;
    link.timeout_ms = TIMEOUT_MS;
    link.writes = (input.byte() & 1) != 0 ? block_writes::whole : block_writes::pieces;
    char line[160];
    snprintf(line, sizeof line, "Downloading VRAM from coordinate %u,%u of size %u,%u...\n", x, y,
             w, h);
    std::string text = line;
    std::vector<uint8_t> pixels; // as the host took them
    bool succeeds = true;
    for (uint32_t j = 0; j < h && succeeds; ++j) {
        snprintf(line, sizeof line, "Downloading line %u of %u...\n", j + 1, h);
        text += line;
        const uint32_t address = 0x80020000 + 2 * (1024 * (y + j) + x);
        const phase_outcome download = command_exchange(console, input, CMD_DOWNLOAD, address,
                                                        2 * w, pattern_bytes(2 * w, input.byte()),
                                                        link.writes == block_writes::whole);
        text += download.text;
        succeeds = download.completes;
        pixels.insert(pixels.end(), download.received.begin(), download.received.end());
    }
    if (succeeds) {
        snprintf(line, sizeof line, "Saving to PNG image: %s\n", png_path.c_str());
        text += line;
    }
    console.end();

    clear_reports();
    const vram_rect rect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                         static_cast<int32_t>(h)};
    const outcome result = run_vram(link, {.rect = rect, .out = {png_path.c_str(), false}});
    if (result.kind != (succeeds ? outcome_kind::done : outcome_kind::link_failed))
        finding(succeeds ? "a capture failed that could succeed"
                         : "a capture succeeded that could not");
    if (!console.finished()) finding("the host left the capture's exchanges unfinished");
    if (printed() != text) finding("the capture printed other lines than its downloads call for");
    if (other_entries() != 0) finding("a temporary file was left beside the image");
    if (!succeeds) {
        if (access(png_path.c_str(), F_OK) == 0) finding("a failed capture left an image");
        return 0;
    }
    unsigned char *decoded = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    const unsigned error = lodepng_decode24_file(&decoded, &width, &height, png_path.c_str());
    if (error != 0) finding("the image does not decode:", lodepng_error_text(error));
    if (width != w || height != h) finding("the image has another size than the rectangle");
    for (size_t i = 0; i < size_t{w} * h; ++i) {
        const uint32_t pixel = pixels[2 * i] | (uint32_t{pixels[2 * i + 1]} << 8);
        const uint8_t expected[3] = {widen(pixel & 31), widen((pixel >> 5) & 31),
                                     widen((pixel >> 10) & 31)};
        if (memcmp(decoded + 3 * i, expected, 3) != 0) finding("a pixel was converted wrongly");
    }
    free(decoded);
    unlink(png_path.c_str());
    return 0;
}
