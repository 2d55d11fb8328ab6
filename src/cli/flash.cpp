#include <cstdio>

#include "cli/actions.h"
#include "link/send_command.h"

namespace {
constexpr uint32_t FLASH_PAGE_SIZE = 128;
}

// The image goes into console memory first (read back there with --verify); the
// monitor then copies it into the cartridge's flash page by page.
action_result run_flash(link_context &link, const cli_options &options, const uint8_t *file) {
    const action_result uploaded = run_upload(link, options, file);
    if (uploaded != ACTION_DONE) return uploaded;
    puts("Flashing Action Replay...");
    const uint32_t pages =
        (static_cast<uint32_t>(options.size) + FLASH_PAGE_SIZE - 1) / FLASH_PAGE_SIZE;
    return send_command(link, CMD_FLASH, nullptr, options.address, pages) ? ACTION_DONE
                                                                          : ACTION_LINK_FAILURE;
}
