#include "common/reporter.h"
#include "exe/psexe.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "ops/verify_upload.h"

namespace ferrule {

outcome run_execute(link_context &link, const execute_request &what) {
    // The image has been checked before the adapter was opened; one that was not is
    // refused here, before anything is sent.
    psexe exe;
    if (read_psexe(what.image.data(), what.image.size(), exe) != PSEXE_OK) {
        check_psexe(what.path, what.image.data(), static_cast<int32_t>(what.image.size()));
        return FAILED;
    }
    report(report_level::note, "Uploading %u bytes to 0x%X...\n", exe.body_size, exe.load_address);
    if (!send_command(link, CMD_UPLOAD, exe.body, exe.load_address, exe.body_size))
        return LINK_FAILED;
    if (what.verify) {
        const outcome checked = verify_upload(link, exe.body, exe.load_address, exe.body_size);
        if (!succeeded(checked)) return checked; // the program is not started
    }
    report_line(report_level::note, "\nExecuting...");
    return send_command(link, CMD_EXECUTE, exe.exec_info, 0, PSEXE_EXEC_INFO_SIZE) ? DONE
                                                                                   : LINK_FAILED;
}

} // namespace ferrule
