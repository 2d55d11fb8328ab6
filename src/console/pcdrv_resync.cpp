// Finding the console's requests again after a data phase was dropped. The console may
// have given the request up and gone on to its text and its next request while the server
// still took its bytes for block data; the phase gives back what no block confirmed, and
// until a frame's CRC holds, an escape byte is only a candidate.
#include "console/pcdrv_resync.h"

#include "common/reporter.h"

namespace ferrule {

frame_taken pcdrv_take_frame(link_context &link, pcdrv_server &server, command_frame frame) {
    link_record_start(link);
    const bool whole = link_read(link, frame, FRAME_SIZE);
    const bool holds = whole && frame_crc_ok(frame);
    const int before = link_given_back(link);
    // A whole frame outside a resync is answered, "B" when its CRC fails: the console
    // knows of it, and its bytes are no text.
    const bool answered = holds || (whole && !server.resyncing);
    link_record_stop(link, !answered);
    if (holds) {
        server.resyncing = false;
        return frame_taken::intact;
    }
    if (answered) return frame_taken::damaged;
    // No "B" for a candidate that fails: the console may be waiting for the answer to a
    // request whose escape byte is among these bytes, and would take it for its own.
    // Those bytes may still hold the escape byte looked for, so they are read again as
    // they came; the bytes of a short frame outside a resync are text only.
    if (!server.resyncing) server.unframed = link_given_back(link) - before;
    return frame_taken::none;
}

void pcdrv_phase_dropped(const link_context &link, pcdrv_server &server, const char *request,
                         uint32_t arrived, uint32_t length) {
    if (link.failure < 0 || link_cancelled(link)) return;
    report(report_level::warning,
           "ferrule: PCDRV %s dropped: the console stopped after %u of %u bytes\n", request,
           arrived, length);
    server.resyncing = true;
    server.unframed = link_given_back(link);
}

} // namespace ferrule
