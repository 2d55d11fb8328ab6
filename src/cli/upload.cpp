/*
 * Sends `options.size` bytes of `file` with one CMD_UPLOAD command; with `verify` set, the result
 * is then whatever verify_upload finds for the same bytes and address.
 */
#include <cstdio>

#include "cli/actions.h"
#include "link/send_command.h"

action_result run_upload(link_context &link, const cli_options &options, const uint8_t *file) {
    const auto size = static_cast<uint32_t>(options.size);
    printf("Uploading %u bytes to 0x%X...\n", size, options.address);
    if (!send_command(link, CMD_UPLOAD, const_cast<uint8_t *>(file), options.address, size))
        return ACTION_LINK_FAILURE;
    return options.verify ? verify_upload(link, file, options.address, size) : ACTION_DONE;
}
