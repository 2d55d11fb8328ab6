#include "common/malloc_buffer.h"
#include "common/output_file.h"
#include "common/reporter.h"
#include "link/send_command.h"
#include "ops/operation.h"

namespace ferrule {

outcome run_download(link_context &link, const download_request &what) {
    malloc_buffer buffer;
    if (!allocate_buffer(buffer, what.size)) {
        report(report_level::failure, "Memory Allocation Error to download data of size %d\n",
               static_cast<int32_t>(what.size));
        return NO_MEMORY;
    }
    report(report_level::note, "Downloading %u bytes from 0x%X...\n", what.size, what.address);
    if (!download_into(link, what.address, buffer.get(), what.size)) return LINK_FAILED;
    std::string error;
    const outcome written = write_output(what.out, buffer.get(), what.size, error);
    if (written.kind == outcome_kind::failed)
        report(report_level::failure, "Unable to write '%s': %s\n", what.out.path, error.c_str());
    return written;
}

} // namespace ferrule
