#include "common/reporter.h"
#include "ops/operation.h"
#include "ops/send_input.h"
#include "ops/verify_upload.h"

namespace ferrule {

outcome run_upload(link_context &link, const upload_request &what) {
    report(report_level::note, "Uploading %u bytes to 0x%X...\n",
           static_cast<uint32_t>(what.data.size), what.address);
    const outcome sent = send_input(link, what.data, what.address);
    if (!succeeded(sent)) return sent;
    return what.verify ? verify_upload(link, what.data, what.address) : DONE;
}

} // namespace ferrule
