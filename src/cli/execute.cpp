#include <cstdio>

#include "cli/actions.h"
#include "exe/psexe.h"
#include "link/send_command.h"

action_result run_execute(link_context &link, const cli_options &options, const uint8_t *file) {
    // main has checked the file already; a caller that did not gets the refusal
    // here, before anything is sent.
    psexe exe;
    if (options.size < 0 || read_psexe(file, static_cast<size_t>(options.size), exe) != PSEXE_OK) {
        check_psexe(options.file_path, file, options.size);
        return ACTION_OUTPUT_FAILURE;
    }
    printf("Uploading %u bytes to 0x%X...\n", exe.body_size, exe.load_address);
    if (!send_command(link, CMD_UPLOAD, const_cast<uint8_t *>(exe.body), exe.load_address,
                      exe.body_size))
        return ACTION_LINK_FAILURE;
    if (options.verify) {
        const action_result checked =
            verify_upload(link, exe.body, exe.load_address, exe.body_size);
        if (checked != ACTION_DONE) return checked; // the program is not started
    }
    puts("\nExecuting...");
    return send_command(link, CMD_EXECUTE, const_cast<uint8_t *>(exe.exec_info), 0,
                        PSEXE_EXEC_INFO_SIZE)
               ? ACTION_DONE
               : ACTION_LINK_FAILURE;
}
