#include <vector>

#include "common/malloc_buffer.h"
#include "common/memory_map.h"
#include "common/reporter.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "vram/pixel_convert.h"
#include "vram/save_png.h"

namespace ferrule {

namespace {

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

// Downloads the rectangle line by line, each line its own download command, and saves it
// as a PNG. Returns done, link_failed (nothing written; the caller reports it), no_memory
// or failed (the image could not be written), the last two said here, or output_closed
// (standard output's reader went away).
outcome run_vram(link_context &link, const vram_request &what) {
    const vram_rect rect = what.rect;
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
    std::vector<download_part> lines(static_cast<size_t>(rect.h));
    for (size_t line = 0; line < lines.size(); ++line) {
        lines[line] = {address, line_bytes, static_cast<uint32_t>(line) * line_bytes};
        address += VRAM_LINE_BYTES;
    }
    line_target target{rgb.get(), rect.h, display == nullptr || display->plain};
    if (!download_series(link, lines, store_line, &target, announce_line)) return LINK_FAILED;
    report(report_level::note, "Saving to PNG image: %s\n", what.out.path);
    return save_png(rgb.get(), rect.w, rect.h, what.out);
}

} // namespace ferrule
