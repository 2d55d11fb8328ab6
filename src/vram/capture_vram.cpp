#include "vram/capture_vram.h"

#include <cstring>
#include <lodepng.h>
#include <string>
#include <vector>

#include "common/malloc_buffer.h"
#include "common/memory_map.h"
#include "common/reporter.h"
#include "link/send_command.h"
#include "vram/pixel_convert.h"

namespace ferrule {

namespace {

constexpr size_t RGB_PIXEL_BYTES = 3;

// Encoded in memory with LodePNG's default settings, then written whole: its
// file encoder does not notice a short write, which would leave a cut image.
outcome save_png(const uint8_t *rgb, int32_t w, int32_t h, const output_file &out) {
    unsigned char *png = nullptr;
    size_t png_size = 0;
    const unsigned code =
        lodepng_encode24(&png, &png_size, rgb, static_cast<unsigned>(w), static_cast<unsigned>(h));
    const malloc_buffer encoded(png);
    std::string error;
    outcome written = FAILED;
    if (code != 0)
        error = lodepng_error_text(code);
    else
        written = write_output(out, encoded.get(), png_size, error);
    if (written.kind == outcome_kind::failed)
        report(report_level::failure, "Unable to write PNG image '%s': %s\n", out.path,
               error.c_str());
    return written;
}

// Where the lines land, turned into RGB as they arrive, in their place in the image: the
// raw pixels are never kept beside it. Whether each line is announced by a line of its own.
struct line_target {
    uint8_t *rgb;
    int32_t lines;
    bool announce;
};

void store_line(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    const auto *target = static_cast<const line_target *>(context);
    uint8_t *into = target->rgb + offset / VRAM_PIXEL_BYTES * RGB_PIXEL_BYTES;
    pixels_to_rgb(block, into, length / VRAM_PIXEL_BYTES);
}

void announce_line(void *context, uint32_t index) {
    const auto *target = static_cast<const line_target *>(context);
    if (target->announce)
        report(report_level::note, "Downloading line %d of %d...\n", static_cast<int>(index) + 1,
               target->lines);
}

} // namespace

outcome capture_vram(link_context &link, vram_rect rect, const output_file &out) {
    const size_t pixels = static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h);
    malloc_buffer rgb;
    if (!allocate_buffer(rgb, RGB_PIXEL_BYTES * pixels)) {
        report_line(report_level::failure, "Memory Allocation Error to download VRAM image");
        return NO_MEMORY;
    }
    report(report_level::note, "Downloading VRAM from coordinate %d,%d of size %d,%d...\n", rect.x,
           rect.y, rect.w, rect.h);
    uint32_t address = VRAM_BASE + VRAM_PIXEL_BYTES * (static_cast<uint32_t>(VRAM_WIDTH) *
                                                           static_cast<uint32_t>(rect.y) +
                                                       static_cast<uint32_t>(rect.x));
    const uint32_t line_bytes = VRAM_PIXEL_BYTES * static_cast<uint32_t>(rect.w);
    // A display shows the capture as one task; the plain lines count its downloads.
    progress_display *display = link.progress;
    if (display != nullptr) display->task(*display, line_bytes * static_cast<uint32_t>(rect.h));
    // Each line is its own download command.
    std::vector<download_part> lines(static_cast<size_t>(rect.h));
    for (size_t line = 0; line < lines.size(); ++line) {
        lines[line] = {address, line_bytes, static_cast<uint32_t>(line) * line_bytes};
        address += VRAM_LINE_BYTES;
    }
    line_target target{rgb.get(), rect.h, display == nullptr};
    if (!download_series(link, lines, store_line, &target, announce_line)) return LINK_FAILED;
    report(report_level::note, "Saving to PNG image: %s\n", out.path);
    return save_png(rgb.get(), rect.w, rect.h, out);
}

} // namespace ferrule
