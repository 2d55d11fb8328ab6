#include "ops/vram_window.h"

#include "common/reporter.h"

namespace ferrule {

void warn_vram_window(const address_span &part, const char *what) {
    if (part.empty()) return;
    report(report_level::warning,
           "ferrule: 0x%X to 0x%X %s: the monitor reads back VRAM there, not RAM\n",
           static_cast<uint32_t>(part.start), static_cast<uint32_t>(part.end - 1), what);
}

} // namespace ferrule
