/*
 * Fetches a block of console memory into a buffer, then hands it to replace_file. The file is
 * reached only after the whole transfer succeeded, so a failed link leaves it alone; allocation,
 * link and output failures each return their own result.
 */
#include <cstdio>
#include <string>

#include "cli/actions.h"
#include "common/replace_file.h"
#include "link/send_command.h"

action_result run_download(link_context &link, const cli_options &options, run_buffer &buffer) {
    const auto size = static_cast<uint32_t>(options.size);
    if (!allocate_buffer(buffer, size)) {
        printf("Memory Allocation Error to download data of size %d\n", options.size);
        return ACTION_ALLOCATION_FAILURE;
    }
    printf("Downloading %u bytes from 0x%X...\n", size, options.address);
    if (!send_command(link, CMD_DOWNLOAD, buffer.get(), options.address, size))
        return ACTION_LINK_FAILURE;
    std::string error;
    if (replace_file(options.file_path, buffer.get(), size, error)) return ACTION_DONE;
    printf("Unable to write '%s': %s\n", options.file_path, error.c_str());
    return ACTION_OUTPUT_FAILURE;
}
