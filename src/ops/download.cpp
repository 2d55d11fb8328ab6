#include "common/printable.h"
#include "common/reporter.h"
#include "common/stop_signals.h"
#include "files/spool_file.h"
#include "files/streamed_output.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "ops/vram_window.h"

namespace ferrule {

namespace {

void write_block(void *context, uint32_t offset, const uint8_t *block, uint32_t length) {
    write_streamed(*static_cast<streamed_output *>(context), offset, block, length);
}

} // namespace

// Each block goes to the output as it is acknowledged, so that memory does not grow
// with the download; the output is put in place only once the whole has arrived.
outcome run_download(link_context &link, const download_request &what) {
    streamed_output output;
    // An output that cannot be prepared is reported after the transfer, as one that
    // cannot be written.
    begin_streamed_output(what.out, what.size, output);
    report(report_level::note, "Downloading %u bytes from 0x%X...\n", what.size, what.address);
    warn_vram_window(vram_window_part(what.address, what.size), "hold VRAM");
    if (!download_blocks(link, what.address, what.size, write_block, &output))
        return LINK_FAILED; // the output is abandoned with it
    file_error error;
    const outcome written = finish_streamed_output(output, what.size, error);
    if (written.kind == outcome_kind::failed && stopped_in_call(error.code))
        return stopped_by(*stop_signal_flag());
    if (written.kind == outcome_kind::failed && output.spool_failed)
        report(report_level::failure,
               "Unable to hold the download in the temporary directory '%s': %s\n",
               printable(spool_directory()).c_str(), describe(error));
    else if (written.kind == outcome_kind::failed)
        report(report_level::failure, "Unable to write '%s': %s\n",
               printable(what.out.path).c_str(), describe(error));
    return written;
}

} // namespace ferrule
