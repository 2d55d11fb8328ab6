/*
 * Passes the requested rectangle and output to capture_vram, returning its outcome unchanged.
 */
#include "ops/operation.h"
#include "vram/capture_vram.h"

namespace ferrule {

outcome run_vram(link_context &link, const vram_request &what) {
    return capture_vram(link, what.rect, what.out);
}

} // namespace ferrule
