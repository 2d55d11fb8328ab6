#pragma once
#include <cstdint>

#include "console/pcdrv_server.h"
#include "link/command_frame.h"
#include "link/link_context.h"

namespace ferrule {

// Reads the frame that follows an escape byte. Returns whether it is to be answered: one
// that came whole; while the server resyncs, only one whose CRC holds, which ends the
// resync. Anything else it read is then given back to the link, to be read as the
// console's text, in which a later escape byte may begin the request looked for.
bool pcdrv_take_frame(link_context &link, pcdrv_server &server, command_frame frame);

// A request's data phase broke off after `arrived` of its `length` bytes. Unless the
// adapter failed or a stop was asked for (which end the session), says so on standard
// error, naming the request, and has the server resync: what the console sends next may
// be the rest of the phase, its text or its next request, told apart by a frame's CRC.
void pcdrv_phase_dropped(const link_context &link, pcdrv_server &server, const char *request,
                         uint32_t arrived, uint32_t length);

} // namespace ferrule
