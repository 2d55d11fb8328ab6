#include <cstdio>

#include "cli/actions.h"
#include "link/send_command.h"

namespace {
constexpr uint32_t FLASH_PAGE_SIZE = 128;
}

// The image goes into console memory first; the monitor then copies it into the
// cartridge's flash page by page.
action_result run_flash(const cli_options &options, const uint8_t *file) {
    const action_result uploaded = run_upload(options, file);
    if (uploaded != ACTION_DONE) return uploaded;
    puts("Flashing Action Replay...");
    const uint32_t pages =
        (static_cast<uint32_t>(options.size) + FLASH_PAGE_SIZE - 1) / FLASH_PAGE_SIZE;
    if (send_command(CMD_FLASH, nullptr, options.address, pages)) return ACTION_DONE;
    puts("\nUSB error.");
    return ACTION_LINK_FAILURE;
}
