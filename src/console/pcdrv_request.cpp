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
std::string request_event(const pcdrv_request &request, const pcdrv_reply &reply) {
    const uint8_t code = request.code;
    const uint32_t p1 = request.first;
    const uint32_t p2 = request.second;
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
    if (code == PCDRV_CREATE || code == PCDRV_OPEN) event += " " + quoted_name(reply.name);
    if (!reply.answered) return event + ": no reply (the data phase broke off)\n";
    snprintf(text, sizeof text, reply.value == PCDRV_FAILED ? " -> 0x%X" : " -> %u", reply.value);
    event += text;
    if (reply.value == PCDRV_FAILED && !reply.why.empty()) event += ": " + reply.why;
    return event + "\n";
}

// Why a request on a handle fails before anything is done: there is no such file.
std::string handle_refusal(pcdrv_server &server, uint32_t handle) {
    if (pcdrv_slot(server, handle) != nullptr) return {};
    return "no file open with handle " + std::to_string(handle);
}

// A frame answered "B", byte by byte, so that text a stray escape byte took is not lost.
std::string damaged_event(const command_frame frame) {
    std::string event = "frame answered B:";
    for (size_t i = 0; i < FRAME_SIZE; ++i) {
        char hex[4];
        snprintf(hex, sizeof hex, " %02X", frame[i]);
        event += hex;
    }
    return event + "\n";
}

// Carries `request` out against the files below the served directory.
pcdrv_reply serve_request(link_context &link, pcdrv_server &server, const pcdrv_request &request) {
    const uint32_t p1 = request.first;
    const uint32_t p2 = request.second;
    pcdrv_reply reply;
    if (request.code == PCDRV_CLOSE || request.code == PCDRV_READ || request.code == PCDRV_WRITE)
        reply.why = handle_refusal(server, p1);
    if (request.code == PCDRV_SEEK) reply.why = handle_refusal(server, p1 & 0xFFFFFF);
    switch (request.code) {
    case PCDRV_INIT:
        reply.value = 0;
        break;
    case PCDRV_CREATE:
    case PCDRV_OPEN:
        return pcdrv_create_or_open(link, server, request);
    case PCDRV_CLOSE:
        reply.value = pcdrv_close(server, p1);
        if (reply.value == PCDRV_FAILED && reply.why.empty()) reply.why = "closing failed";
        break;
    case PCDRV_READ:
        reply.value = pcdrv_read(link, server, p1, p2, reply.answered);
        break;
    case PCDRV_WRITE:
        reply.value = pcdrv_write(link, server, p1, p2, reply.answered);
        break;
    case PCDRV_SEEK:
        reply.value = pcdrv_seek(server, p1, p2);
        break;
    default:
        reply.why = "no such request";
        break;
    }
    return reply;
}

} // namespace

bool pcdrv_handle_request(link_context &link, pcdrv_server &server) {
    command_frame frame;
    const frame_taken taken = pcdrv_take_frame(link, server, frame);
    if (taken == frame_taken::none) return false; // a short frame is dropped unanswered
    const bool intact = taken == frame_taken::intact;
    if (!link_write_byte(link, intact ? REPLY_GOOD : REPLY_BAD)) return true;
    if (!intact) {
        // A damaged request or a stray escape byte in the text: kept in the record.
        report_text(report_level::pcdrv_event, damaged_event(frame));
        return true;
    }

    const pcdrv_request request{frame[0], frame_first(frame), frame_second(frame)};
    const pcdrv_reply reply = serve_request(link, server, request);
    report_text(report_level::pcdrv_event, request_event(request, reply));
    if (!reply.answered) return true;
    uint8_t bytes[4];
    put_be32(bytes, reply.value);
    link_write(link, bytes, 4); // the console reads it or gives up; nothing to do either way
    return true;
}

} // namespace ferrule
