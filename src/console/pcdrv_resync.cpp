// Finding the console's requests again after a data phase was dropped. The console may
// have given the request up and gone on to its text and its next request while the server
// still took its bytes for block data; the phase gives back what no block confirmed, and
// until a frame's CRC holds, an escape byte is only a candidate.
#include "console/pcdrv_resync.h"

#include "common/reporter.h"

namespace ferrule {

bool pcdrv_take_frame(link_context &link, pcdrv_server &server, command_frame frame) {
    if (!server.resyncing) return link_read(link, frame, FRAME_SIZE);
    link_record_start(link);
    const bool request = link_read(link, frame, FRAME_SIZE) && frame_crc_ok(frame);
    // No "B" for a candidate that fails: the console may be waiting for the answer to a
    // request whose escape byte is among these bytes, and would take it for its own.
    link_record_stop(link, !request);
    if (request) server.resyncing = false;
    return request;
}

void pcdrv_phase_dropped(const link_context &link, pcdrv_server &server, const char *request,
                         uint32_t arrived, uint32_t length) {
    if (link.failure < 0 || link_cancelled(link)) return;
    report(report_level::warning,
           "ferrule: PCDRV %s dropped: the console stopped after %u of %u bytes\n", request,
           arrived, length);
    server.resyncing = true;
}

} // namespace ferrule
