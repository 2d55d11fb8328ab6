#include "vram/save_png.h"

#include <lodepng.h>

#include "common/malloc_buffer.h"
#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"

namespace ferrule {

// Encoded in memory with LodePNG's default settings, then written whole: its
// file encoder does not notice a short write, which would leave a cut image. The encoder
// stores the smallest colour type that holds the image exactly, so an image with alpha
// that is all opaque is stored as one without.
outcome save_png(const png_image &image, const output_file &out) {
    unsigned char *png = nullptr;
    size_t png_size = 0;
    const auto w = static_cast<unsigned>(image.w);
    const auto h = static_cast<unsigned>(image.h);
    const unsigned code = image.alpha ? lodepng_encode32(&png, &png_size, image.pixels, w, h)
                                      : lodepng_encode24(&png, &png_size, image.pixels, w, h);
    const malloc_buffer encoded(png);
    file_error error;
    outcome written = FAILED;
    if (code != 0)
        error.text = lodepng_error_text(code);
    else
        written = write_output(out, encoded.get(), png_size, error);
    if (written.kind == outcome_kind::failed && stopped_in_call(error.code))
        return stopped_by(*stop_signal_flag());
    if (written.kind == outcome_kind::failed)
        report(report_level::failure, "Unable to write PNG image '%s': %s\n",
               printable(out.path).c_str(), describe(error));
    return written;
}

} // namespace ferrule
