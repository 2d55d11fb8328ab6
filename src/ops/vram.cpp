#include <cstring>
#include <vector>

#include "common/malloc_buffer.h"
#include "common/memory_map.h"
#include "common/reporter.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "vram/pixel_convert.h"
#include "vram/save_png.h"
#include "vram/texel_convert.h"

namespace ferrule {

namespace {

// Where the lines land. At 15 bits each is turned into RGB as it arrives, in its place
// in the image, so the raw pixels are never kept beside it; at the other depths a pixel
// can span two blocks, so the raw units (after the CLUT, when there is one) are kept and
// converted once all have come. Whether each line is announced by a line of its own.
struct line_target {
    uint8_t *rgb;
    uint8_t *raw; // null at 15 bits
    int32_t lines;
    bool announce;
    bool clut_first; // part 0 is the CLUT
};

void store_line(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    const auto *target = static_cast<const line_target *>(context);
    if (target->raw != nullptr) {
        memcpy(target->raw + offset, block, length);
        return;
    }
    uint8_t *into = target->rgb + offset / VRAM_PIXEL_BYTES * RGB_PIXEL_BYTES;
    pixels_to_rgb(block, into, length / VRAM_PIXEL_BYTES);
}

void announce_line(void *context, uint32_t index) {
    const auto *target = static_cast<const line_target *>(context);
    if (!target->announce) return;
    if (target->clut_first && index == 0) {
        report(report_level::note, "Downloading CLUT...\n");
        return;
    }
    const uint32_t line = target->clut_first ? index : index + 1;
    report(report_level::note, "Downloading line %d of %d...\n", static_cast<int>(line),
           target->lines);
}

uint32_t vram_address(int32_t x, int32_t y) {
    return VRAM_BASE +
           VRAM_PIXEL_BYTES * (static_cast<uint32_t>(VRAM_WIDTH) * static_cast<uint32_t>(y) +
                               static_cast<uint32_t>(x));
}

} // namespace

// Downloads the rectangle line by line, each line its own download command, after the
// CLUT that colours it when there is one, and saves it as a PNG. Returns done,
// link_failed (nothing written; the caller reports it), no_memory or failed (the image
// could not be written), the last two said here, or output_closed (standard output's
// reader went away).
outcome run_vram(link_context &link, const vram_request &what) {
    const vram_rect rect = what.rect;
    const bool direct15 = what.depth == vram_depth::direct15;
    const bool indexed = what.depth == vram_depth::indexed4 || what.depth == vram_depth::indexed8;
    const bool with_clut = indexed && what.through_clut;
    const uint32_t clut_bytes =
        with_clut ? VRAM_PIXEL_BYTES * static_cast<uint32_t>(clut_entries(what.depth)) : 0;
    const uint32_t line_bytes = VRAM_PIXEL_BYTES * static_cast<uint32_t>(rect.w);
    const uint32_t raw_bytes = clut_bytes + line_bytes * static_cast<uint32_t>(rect.h);
    const int32_t width = image_width(what.depth, rect.w);
    malloc_buffer raw;
    malloc_buffer image;
    bool held = direct15 || allocate_buffer(raw, raw_bytes);
    // The CLUT lands first in the raw units.
    const texel_reading how{what.depth, with_clut ? raw.get() : nullptr};
    const size_t pixel_bytes = image_pixel_bytes(how);
    held = held && allocate_buffer(image, pixel_bytes * static_cast<size_t>(width) *
                                              static_cast<size_t>(rect.h));
    if (!held) {
        report_line(report_level::failure, "Memory Allocation Error to download VRAM image");
        return NO_MEMORY;
    }
    report(report_level::note, "Downloading VRAM from coordinate %d,%d of size %d,%d...\n", rect.x,
           rect.y, rect.w, rect.h);
    // A display shows the capture as one task; the plain lines count its downloads.
    progress_display *display = link.progress;
    if (display != nullptr) display->task(*display, raw_bytes);
    std::vector<download_part> parts;
    if (with_clut) parts.push_back({vram_address(what.clut.x, what.clut.y), clut_bytes, 0});
    uint32_t address = vram_address(rect.x, rect.y);
    for (int32_t line = 0; line < rect.h; ++line) {
        parts.push_back(
            {address, line_bytes, clut_bytes + static_cast<uint32_t>(line) * line_bytes});
        address += VRAM_LINE_BYTES;
    }
    line_target target{image.get(), raw.get(), rect.h, display == nullptr || display->plain,
                       with_clut};
    if (!download_series(link, parts, store_line, &target, announce_line)) return LINK_FAILED;
    if (!direct15) {
        const size_t out_line = pixel_bytes * static_cast<size_t>(width);
        for (int32_t line = 0; line < rect.h; ++line)
            convert_line(how, raw.get() + clut_bytes + static_cast<size_t>(line) * line_bytes,
                         static_cast<size_t>(rect.w),
                         image.get() + out_line * static_cast<size_t>(line));
    }
    report(report_level::note, "Saving to PNG image: %s\n", what.out.path);
    return save_png({image.get(), width, rect.h, with_clut}, what.out);
}

} // namespace ferrule
