#include "common/reporter.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/operation.h"

namespace ferrule {

// The image goes into console memory first (read back there with --verify); the
// monitor then copies it into the cartridge's flash page by page.
outcome run_flash(link_context &link, const flash_request &what) {
    const outcome uploaded = run_upload(link, {what.address, what.image, what.verify});
    if (!succeeded(uploaded)) return uploaded;
    report_line(report_level::note, "Flashing Action Replay...");
    const auto pages =
        static_cast<uint32_t>((what.image.size + FLASH_PAGE_SIZE - 1) / FLASH_PAGE_SIZE);
    return send_command(link, CMD_FLASH, nullptr, what.address, pages) ? DONE : LINK_FAILED;
}

} // namespace ferrule
