#pragma once
#include <cstdint>
#include <string>

#include "console/pcdrv_server.h"
#include "link/block_transfer.h"
#include "link/link_context.h"
#include "link/protocol.h"

namespace ferrule {

// Reads one request frame (the escape byte has been read), answers it and
// carries it out against the files below the served directory. Shows nothing; a request
// it took, and a damaged frame's bytes, are reported as PCDRV events, for a sink that
// keeps a record. Returns false when the escape byte began nothing the server answered
// (a short frame, a failed candidate while it resyncs): it is then the console's text,
// and what was read after it is given back to be read as text too.
bool pcdrv_handle_request(link_context &link, pcdrv_server &server);

// The console decides when a data phase ends, so the server resends without
// limit and shows no progress. A phase that breaks off gives back what no block
// confirmed: it may be the console's text and next request (console/pcdrv_resync.h).
inline block_policy pcdrv_policy() {
    block_policy policy{false, -1};
    policy.give_back = true;
    return policy;
}

// A request as its frame carries it: the code and the two parameters.
struct pcdrv_request {
    uint8_t code = 0;
    uint32_t first = 0;
    uint32_t second = 0;
};

// What a request comes to: the reply, unless the data phase broke off (`answered` false),
// after which no reply may be sent; and for create and open, the name received, for the
// record (empty when none).
struct pcdrv_reply {
    uint32_t value = PCDRV_FAILED;
    bool answered = true;
    std::string name;
    // Why the request failed, for the record: the file's error, or what was refused.
    std::string why;
};

// Each request family returns its reply. `answered` turns false when the data
// phase broke off, after which no reply may be sent.
// Create and open: `request.first` is the access mode, `request.second` the name's length.
pcdrv_reply pcdrv_create_or_open(link_context &link, pcdrv_server &server,
                                 const pcdrv_request &request);
uint32_t pcdrv_close(pcdrv_server &server, uint32_t handle);
uint32_t pcdrv_read(link_context &link, pcdrv_server &server, uint32_t handle, uint32_t length,
                    bool &answered);
uint32_t pcdrv_write(link_context &link, pcdrv_server &server, uint32_t handle, uint32_t length,
                     bool &answered);
uint32_t pcdrv_seek(pcdrv_server &server, uint32_t origin_and_handle, uint32_t offset);

} // namespace ferrule
