#include <cstdio>
#include <string>

#include "common/reporter.h"
#include "console/pcdrv.h"
#include "console/pcdrv_resync.h"
#include "link/command_frame.h"
#include "link/protocol.h"

namespace ferrule {

namespace {

// A name from the console, quoted, with anything but printable ASCII (and the quote and
// backslash) escaped as \xHH: it may hold any byte, a line break too.
std::string quoted_name(const std::string &name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte >= 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// One line for the record: the request with what it names, and the reply.
std::string request_event(uint8_t code, uint32_t p1, uint32_t p2, const std::string &name,
                          bool answered, uint32_t reply) {
    char text[96];
    switch (code) {
    case PCDRV_INIT:
        snprintf(text, sizeof text, "I");
        break;
    case PCDRV_CREATE:
        snprintf(text, sizeof text, "C");
        break;
    case PCDRV_OPEN:
        snprintf(text, sizeof text, "O access %u", p1);
        break;
    case PCDRV_CLOSE:
        snprintf(text, sizeof text, "c handle %u", p1);
        break;
    case PCDRV_READ:
    case PCDRV_WRITE:
        snprintf(text, sizeof text, "%c handle %u, %u bytes", code, p1, p2);
        break;
    case PCDRV_SEEK: {
        const uint32_t origin = p1 >> 24;
        snprintf(text, sizeof text, "S handle %u, offset %d from %s", p1 & 0xFFFFFF,
                 static_cast<int32_t>(p2),
                 origin == 0   ? "start"
                 : origin == 1 ? "current"
                               : "end");
        break;
    }
    default:
        // The code byte is the console's: anything but a printable letter shows as '?'.
        snprintf(text, sizeof text, "%c 0x%X 0x%X", code > ' ' && code < 0x7F ? code : '?', p1, p2);
        break;
    }
    std::string event = text;
    if (code == PCDRV_CREATE || code == PCDRV_OPEN) event += " " + quoted_name(name);
    if (!answered) return event + ": no reply (the data phase broke off)\n";
    snprintf(text, sizeof text, reply == PCDRV_FAILED ? " -> 0x%X\n" : " -> %u\n", reply);
    return event + text;
}

} // namespace

void pcdrv_handle_request(link_context &link, pcdrv_server &server) {
    command_frame frame;
    if (!pcdrv_take_frame(link, server, frame)) return; // a short frame is dropped unanswered
    const bool intact = frame_crc_ok(frame);
    if (!link_write_byte(link, intact ? REPLY_GOOD : REPLY_BAD) || !intact) return;

    const uint32_t p1 = frame_first(frame);
    const uint32_t p2 = frame_second(frame);
    bool answered = true;
    uint32_t reply = PCDRV_FAILED;
    std::string name;
    switch (frame[0]) {
    case PCDRV_INIT:
        reply = 0;
        break;
    case PCDRV_CREATE:
    case PCDRV_OPEN:
        reply = pcdrv_create_or_open(link, server, frame[0], p1, p2, answered, name);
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
    report_text(report_level::pcdrv_event, request_event(frame[0], p1, p2, name, answered, reply));
    if (!answered) return;
    uint8_t bytes[4];
    put_be32(bytes, reply);
    link_write(link, bytes, 4); // the console reads it or gives up; nothing to do either way
}

} // namespace ferrule
