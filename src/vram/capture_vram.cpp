#include "vram/capture_vram.h"

#include <cstdio>
#include <cstdlib>
#include <lodepng.h>
#include <memory>
#include <string>

#include "common/malloc_buffer.h"
#include "common/replace_file.h"
#include "link/send_command.h"
#include "vram/pixel_convert.h"

namespace {

// Encoded in memory with LodePNG's default settings, then written whole: its
// file encoder does not notice a short write, which would leave a cut image.
vram_result save_png(const uint8_t *rgb, int32_t w, int32_t h, const char *path) {
    unsigned char *png = nullptr;
    size_t png_size = 0;
    const unsigned code =
        lodepng_encode24(&png, &png_size, rgb, static_cast<unsigned>(w), static_cast<unsigned>(h));
    const malloc_buffer encoded(png);
    std::string error;
    if (code != 0)
        error = lodepng_error_text(code);
    else if (replace_file(path, encoded.get(), png_size, error))
        return VRAM_DONE;
    printf("Unable to write PNG image '%s': %s\n", path, error.c_str());
    return VRAM_OUTPUT_FAILURE;
}

} // namespace

vram_result capture_vram(link_context &link, int32_t x, int32_t y, int32_t w, int32_t h,
                         const char *path) {
    // One allocation: the raw pixels (2 bytes each) followed by the RGB image (3 bytes each).
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    malloc_buffer buffer;
    if (!allocate_buffer(buffer, 5 * pixels)) {
        puts("Memory Allocation Error to download VRAM image");
        return VRAM_ALLOCATION_FAILURE;
    }
    printf("Downloading VRAM from coordinate %d,%d of size %d,%d...\n", x, y, w, h);
    uint32_t address = VRAM_BASE + 2 * (1024 * static_cast<uint32_t>(y) + static_cast<uint32_t>(x));
    const uint32_t line_bytes = 2 * static_cast<uint32_t>(w);
    uint8_t *destination = buffer.get();
    for (int32_t line = 1; line <= h; ++line) {
        printf("Downloading line %d of %d...\n", line, h);
        if (!send_command(link, CMD_DOWNLOAD, destination, address, line_bytes))
            return VRAM_LINK_FAILURE;
        address += VRAM_LINE_BYTES;
        destination += line_bytes;
    }
    printf("Saving to PNG image: %s\n", path);
    uint8_t *rgb = buffer.get() + 2 * pixels;
    pixels_to_rgb(buffer.get(), rgb, pixels);
    return save_png(rgb, w, h, path);
}
