#pragma once
#include <cstdint>

#include "console/pcdrv_server.h"
#include "link/command_frame.h"
#include "link/link_context.h"

namespace ferrule {

// What followed an escape byte: a frame whose CRC holds (served), a whole one whose CRC
// does not (answered "B"), or nothing to answer.
enum class frame_taken { intact, damaged, none };

// Reads the frame that follows an escape byte; one that came whole and whose CRC holds
// ends a resync. A whole one outside a resync is damaged, to be answered "B". Anything
// else it read is given back to the link, to be read as the console's text: while the
// server resyncs, a later escape byte in it may begin the request looked for; otherwise
// it is text only (server.unframed).
frame_taken pcdrv_take_frame(link_context &link, pcdrv_server &server, command_frame frame);

// A request's data phase broke off after `arrived` of its `length` bytes. Unless the
// adapter failed or a stop was asked for (which end the session), says so on standard
// error, naming the request, and has the server resync: what the console sends next may
// be the rest of the phase, its text or its next request, told apart by a frame's CRC.
// What the phase gave back is text only: no request is ever taken from a dropped phase's
// bytes, which may be file data that happens to look like one.
void pcdrv_phase_dropped(const link_context &link, pcdrv_server &server, const char *request,
                         uint32_t arrived, uint32_t length);

} // namespace ferrule
