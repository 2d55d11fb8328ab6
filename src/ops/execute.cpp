#include "common/reporter.h"
#include "exe/psexe.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "ops/send_input.h"
#include "ops/verify_upload.h"

namespace ferrule {

outcome run_execute(link_context &link, const execute_request &what) {
    // The header has been checked before the adapter was opened; one that was not is
    // refused here, before anything is sent. Only the header is looked at: the body is
    // read from the file as it goes.
    psexe exe;
    if (read_psexe(what.header, what.image.size, exe) != PSEXE_OK) {
        check_psexe(what.path, what.header, static_cast<int32_t>(what.image.size));
        return FAILED;
    }
    const byte_source body = source_tail(what.image, PSEXE_HEADER_SIZE);
    report(report_level::note, "Uploading %u bytes to 0x%X...\n", static_cast<uint32_t>(body.size),
           exe.load_address);
    const outcome sent = send_input(link, body, exe.load_address);
    if (!succeeded(sent)) return sent;
    if (what.verify) {
        const outcome checked = verify_upload(link, body, exe.load_address);
        if (!succeeded(checked)) return checked; // the program is not started
    }
    report_line(report_level::note, "\nExecuting...");
    return send_command(link, CMD_EXECUTE, exe.exec_info, 0, PSEXE_EXEC_INFO_SIZE) ? DONE
                                                                                   : LINK_FAILED;
}

} // namespace ferrule
