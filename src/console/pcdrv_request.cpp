#include "common/reporter.h"
#include "console/pcdrv.h"
#include "console/pcdrv_resync.h"
#include "link/command_frame.h"

namespace ferrule {

void pcdrv_handle_request(link_context &link, pcdrv_server &server) {
    command_frame frame;
    if (!pcdrv_take_frame(link, server, frame)) return; // a short frame is dropped unanswered
    const bool intact = frame_crc_ok(frame);
    if (!link_write_byte(link, intact ? REPLY_GOOD : REPLY_BAD) || !intact) return;

    const uint32_t p1 = frame_first(frame);
    const uint32_t p2 = frame_second(frame);
    bool answered = true;
    uint32_t reply = PCDRV_FAILED;
    switch (frame[0]) {
    case PCDRV_INIT:
        reply = 0;
        break;
    case PCDRV_CREATE:
    case PCDRV_OPEN:
        reply = pcdrv_create_or_open(link, server, frame[0], p1, p2, answered);
        break;
    case PCDRV_CLOSE:
        reply = pcdrv_close(server, p1);
        break;
    case PCDRV_READ:
        reply = pcdrv_read(link, server, p1, p2, answered);
        break;
    case PCDRV_WRITE:
        reply = pcdrv_write(link, server, p1, p2, answered);
        break;
    case PCDRV_SEEK:
        reply = pcdrv_seek(server, p1, p2);
        break;
    default:
        break;
    }
    // The code byte is the console's: anything but a printable letter shows as '?'.
    const char code = frame[0] > ' ' && frame[0] < 0x7F ? static_cast<char>(frame[0]) : '?';
    if (!answered) {
        report(report_level::pcdrv_event, "%c 0x%X 0x%X: no reply\n", code, p1, p2);
        return;
    }
    report(report_level::pcdrv_event, "%c 0x%X 0x%X: 0x%X\n", code, p1, p2, reply);
    uint8_t bytes[4];
    put_be32(bytes, reply);
    link_write(link, bytes, 4); // the console reads it or gives up; nothing to do either way
}

} // namespace ferrule
