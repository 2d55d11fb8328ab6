#include "common/reporter.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "ops/verify_upload.h"

namespace ferrule {

outcome run_upload(link_context &link, const upload_request &what) {
    const auto size = static_cast<uint32_t>(what.data.size());
    report(report_level::note, "Uploading %u bytes to 0x%X...\n", size, what.address);
    if (!send_command(link, CMD_UPLOAD, what.data.data(), what.address, size)) return LINK_FAILED;
    return what.verify ? verify_upload(link, what.data.data(), what.address, size) : DONE;
}

} // namespace ferrule
